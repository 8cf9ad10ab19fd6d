// Amounts as text: money columns travel as the database's text form of the number.
#pragma once

#include <string>

namespace kv::text {

// atof semantics: leading white space skipped, the longest numeric prefix read, an empty or
// non-numeric text gives 0.
double ReadAmount(const std::string& text);

// Whether a finite amount is a whole number of cents (as the hotel stores money, two
// decimals), allowing for the binary error of reading a decimal text.
bool IsWholeCents(double amount);

// "%-12.2lf": two decimals, left-justified and padded with blanks to at least 12 characters,
// never cut. With keepBlanks false the trailing blanks are removed.
std::string FormatAmount(double value, bool keepBlanks = false);

// "%-12.2f" for grids and totals; identical text to FormatAmount.
inline std::string AmountText(double value, bool keepBlanks = true) {
    return FormatAmount(value, keepBlanks);
}

}  // namespace kv::text
