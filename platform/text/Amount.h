// Amounts as text: money columns travel as the database's text form of the number.
#pragma once

#include <optional>
#include <string>

namespace kv::text {

// atof semantics: leading white space skipped, the longest numeric prefix read, an empty or
// non-numeric text gives 0.
double ReadAmount(const std::string& text);

// Whether a finite amount is a whole number of cents (as the hotel stores money, two
// decimals), allowing for the binary error of reading a decimal text (a few units in its last
// place).
bool IsWholeCents(double amount);

// "%-12.2lf": two decimals, left-justified and padded with blanks to at least 12 characters,
// never cut. With keepBlanks false the trailing blanks are removed.
std::string FormatAmount(double value, bool keepBlanks = false);

// An amount in cents, for sums that must be exact: the whole cents of a finite amount below
// 10^15 cents (every such cent amount has an exact double of its own), nullopt otherwise.
std::optional<long long> WholeCents(double amount);
inline constexpr long long kMaxExactCents = 999999999999999LL;  // 15 digits
// The text FormatAmount gives for cents / 100, written from the integer (never "-0.00").
std::string FormatCents(long long cents, bool keepBlanks = false);

// "%-12.2f" for grids and totals; identical text to FormatAmount.
inline std::string AmountText(double value, bool keepBlanks = true) {
    return FormatAmount(value, keepBlanks);
}

}  // namespace kv::text
