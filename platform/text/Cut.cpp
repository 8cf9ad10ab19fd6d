/*
 * Cuts, pads and trims text by bytes, without splitting a two-byte character when it cuts.
 * FixedWidth builds on CutBytes, and Trim runs the two one-sided trims in turn.
 */
#include "platform/text/Cut.h"

#include <cctype>

namespace kv::text {

namespace {
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
}  // namespace

std::string CutBytes(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // Walk characters from the start: a lead byte always begins a two-byte character, so the
    // boundaries are only known by walking.
    std::size_t end = 0;
    while (end < maxBytes) {
        std::size_t width = IsLead(static_cast<unsigned char>(text[end])) ? 2 : 1;
        // With maxBytes 4, a one-byte character followed by two-byte ones stops at 3, since 3 + 2
        // passes the limit.
        if (end + width > maxBytes) break;
        end += width;
    }
    return std::string(text.substr(0, end));
}

std::string FixedWidth(std::string_view text, std::size_t width) {
    std::string out = CutBytes(text, width);
    // Also fills the byte left over when a two-byte character did not fit, so the result is
    // exactly width bytes.
    out.resize(width, ' ');
    return out;
}

std::string TrimRight(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

std::string TrimLeft(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    return std::string(text.substr(start));
}

std::string Trim(std::string_view text) {
    return TrimLeft(TrimRight(text));
}

}  // namespace kv::text
