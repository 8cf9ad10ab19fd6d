/*
 * Picks one field out of a comma-separated text by skipping n - 1 commas: in "a,,c", n = 2 gives
 * an empty field and n = 4 returns false.
 */
#include "platform/text/ListField.h"

bool GetListField(const std::string& text, std::string& field, int n) {
    field.clear();
    if (n < 1 || static_cast<std::size_t>(n) > text.size()) return false;
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) return false;  // fewer than n fields
        start = comma + 1;
    }
    std::size_t end = text.find(',', start);
    field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}
