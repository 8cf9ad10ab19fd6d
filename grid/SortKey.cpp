/*
 * Classifies a cell's text once and then orders two cells by their kinds, values or bytes.
 * ClassifyCell tries a number before a date and leaves anything else as text; CompareCells relies
 * on each key having been made from the text passed with it.
 */
#include "grid/SortKey.h"

#include <charconv>
#include <cstring>

namespace kv::grid {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The scan lets through just a sign, digits and one point, because from_chars alone would also
// take "1e5", "inf" or "nan"; those stay text. Requiring a digit also ensures that s[0] exists
// below.
bool ParseNumber(std::string_view s, double& out) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0, points = 0;
    for (std::size_t j = i; j < s.size(); ++j) {
        if (IsDigit(s[j]))
            ++digits;
        else if (s[j] == '.')
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1) return false;
    // from_chars takes no leading '+'.
    std::string_view body = s.substr(s[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
    // A value out of double's range sets ec, so such a cell is not a number.
    return ec == std::errc() && end == body.data() + body.size();
}

// Reads 1..maxDigits digits up to `stop` (or the end when stop is 0).
bool ReadField(std::string_view& s, std::size_t minDigits, std::size_t maxDigits, char stop,
               int& out) {
    std::size_t n = 0;
    out = 0;
    while (n < s.size() && IsDigit(s[n])) out = out * 10 + (s[n++] - '0');
    if (n < minDigits || n > maxDigits) return false;
    // The field and its separator are cut from s, so the next call starts at the next field. With
    // stop 0 nothing may follow: "1/2/2026x" fails.
    s.remove_prefix(n);
    if (stop == 0) return s.empty();
    if (s.empty() || s.front() != stop) return false;
    s.remove_prefix(1);
    return true;
}

// The month must be 1 to 12, since it indexes the table. February has 29 days in 2024 and 2000,
// but 28 in 1900.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool ParseDate(std::string_view s, double& out) {
    int month = 0, day = 0, year = 0;
    if (!ReadField(s, 1, 2, '/', month) || !ReadField(s, 1, 2, '/', day) ||
        !ReadField(s, 4, 4, 0, year))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    // 12/01/2026 becomes 20261201, so comparing the numbers compares the calendar days.
    out = year * 10000.0 + month * 100 + day;
    return true;
}

}  // namespace

CellKey ClassifyCell(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    CellKey key;
    if (s.empty())
        key.kind = CellKey::Kind::Blank;
    else if (ParseNumber(s, key.value))
        key.kind = CellKey::Kind::Number;
    else if (ParseDate(s, key.value))
        key.kind = CellKey::Kind::Date;
    return key;
}

int CompareCells(std::string_view a, const CellKey& ka, std::string_view b, const CellKey& kb) {
    // Relies on the enumerators standing in sort order.
    if (ka.kind != kb.kind) return ka.kind < kb.kind ? -1 : 1;
    switch (ka.kind) {
        case CellKey::Kind::Blank:
            return 0;
        case CellKey::Kind::Number:
        case CellKey::Kind::Date:
            return ka.value < kb.value ? -1 : ka.value > kb.value ? 1 : 0;
        case CellKey::Kind::Text:
            break;
    }
    // char is signed here; GBK lead bytes must sort after ASCII, so compare unsigned bytes.
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // An empty view may hold a null pointer, which memcmp must not be given.
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c;
    // With an equal common part the shorter text comes first: "AB" before "ABC".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace kv::grid
