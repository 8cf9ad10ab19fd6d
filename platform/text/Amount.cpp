#include "platform/text/Amount.h"

#include <cstdio>
#include <cstdlib>

#include "platform/text/Cut.h"

namespace kv::text {

double ReadAmount(const std::string& text) { return std::atof(text.c_str()); }

std::string FormatAmount(double value, bool keepBlanks) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%-12.2lf", value);
    return keepBlanks ? std::string(buf) : TrimRight(buf);
}

}  // namespace kv::text
