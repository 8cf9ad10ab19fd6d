// How the grid's sort compares two cells of a key column. Each cell is classified once (blank,
// a number, a date "%m/%d/%Y", or text); two numbers compare by value, two dates by calendar
// day, two texts by their GBK bytes taken as unsigned, two blanks are equal. Cells of different
// kinds sort blank < number < date < text: comparing such pairs by their bytes would not give
// an order at all ("5" < "10" as numbers, but "10" < "1a" and "1a" < "5" as bytes), and for the
// usual mixes (a room number against a room name, a blank against anything) it is the order
// the bytes give anyway.
#pragma once

#include <string_view>

namespace kv::grid {

struct CellKey {
    enum class Kind { Blank, Number, Date, Text };  // in their sort order
    Kind kind = Kind::Text;
    double value = 0;  // the number, or the date as yyyymmdd
};

// Blanks around the text are ignored; nothing else is blank. A number is an optional sign, digits
// with at most one decimal point ("-50.00", "12", ".5", "1001"); a date is month/day/year with one
// or two digit month and day and a four digit year, naming a real calendar day ("12/01/2026",
// "2/9/2026").
CellKey ClassifyCell(std::string_view text);

// <0, 0 or >0 as a sorts before, with or after b (ascending).
int CompareCells(std::string_view a, const CellKey& ka, std::string_view b, const CellKey& kb);

}  // namespace kv::grid
