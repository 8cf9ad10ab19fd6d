#include "platform/text/Format.h"

#include <cstdarg>
#include <cstdio>

namespace kv::text {

std::string Format(const char* format, ...) {
    // One pass into a stack buffer; a second only for long texts (the grid fill formats
    // 160,000 short texts).
    char buf[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0 && static_cast<size_t>(n) < sizeof buf) {
        out.assign(buf, static_cast<size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace kv::text
