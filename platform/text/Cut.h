// Byte widths of GBK texts: cutting to a width without splitting a two-byte character,
// fixed-width fields, and trimming white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::text {

// At most maxBytes bytes of text; when the cut would fall between the two bytes of a
// character, the whole character is left out.
std::string CutBytes(std::string_view text, std::size_t maxBytes);

// "%-Ns" of the text, then cut to N bytes: exactly N bytes when the text is shorter or ends
// on a character boundary, N-1 and one blank when a two-byte character would be split.
std::string FixedWidth(std::string_view text, std::size_t width);

// White space is what isspace() gives in the C locale: blank, \t, \n, \v, \f, \r. No GBK
// trail byte is white space, so trimming never damages a character.
std::string TrimRight(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string Trim(std::string_view text);

}  // namespace kv::text
