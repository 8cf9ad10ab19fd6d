// How the grid's sort compares two cells of a key column. Each cell is classified once (a
// number, a date "%m/%d/%Y", or plain text); two numbers compare by value, two dates by
// calendar day, any other pair by the texts' GBK bytes taken as unsigned.
#pragma once

#include <string_view>

namespace kv::grid {

struct CellKey {
    enum class Kind { Text, Number, Date };
    Kind kind = Kind::Text;
    double value = 0;  // the number, or the date as yyyymmdd
};

// Blanks around the text are ignored. A number is an optional sign, digits with at most one
// decimal point ("-50.00", "12", ".5", "1001"); a date is month/day/year with one or two digit
// month and day and a four digit year, naming a real calendar day ("12/01/2026", "2/9/2026").
CellKey ClassifyCell(std::string_view text);

// <0, 0 or >0 as a sorts before, with or after b (ascending).
int CompareCells(std::string_view a, const CellKey& ka, std::string_view b, const CellKey& kb);

}  // namespace kv::grid
