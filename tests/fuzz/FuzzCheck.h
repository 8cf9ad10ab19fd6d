// What the fuzz targets share: a failed property ends the run with the input shown, so that
// libFuzzer keeps it as a crash artifact.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kvfuzz {

[[noreturn]] inline void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "property failed: %s\n", what);
    if (!detail.empty()) {
        std::fprintf(stderr, "  ");
        for (unsigned char c : detail)
            std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

inline void Require(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) Fail(what, detail);
}

// The fields of a comma-separated text, as a plain split: every comma separates, nothing is
// trimmed, the empty text has one empty field.
inline std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

}  // namespace kvfuzz
