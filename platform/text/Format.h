// printf-style formatting into std::string (the module's texts follow C format strings such
// as "Serial=%d" and "%-30s"; widths count bytes).
#pragma once

#include <string>

namespace kv::text {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kv::text
