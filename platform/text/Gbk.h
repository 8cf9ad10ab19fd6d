// GBK text. The module holds every text it exchanges with the database, and its own messages,
// as GBK bytes in std::string; this unit converts at the edges (the user interface, UTF-8
// source literals and command lines). Conversion never throws and never fails: a character
// GBK cannot hold becomes '?', a broken GBK sequence becomes '?' (to GBK) or U+FFFD (to UTF-8).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kv::text {

std::string GbkFromUtf8(std::string_view utf8);
std::string Utf8FromGbk(std::string_view gbk);

QString ToQString(std::string_view gbk);
std::string FromQString(const QString& text);

// True when GBK holds every character of the UTF-8 text (FromQString would turn none into '?').
bool FitsGbk(std::string_view utf8);

// Shorthand for the module's own texts written as UTF-8 literals in the source.
inline std::string Gbk(std::string_view utf8) {
    return GbkFromUtf8(utf8);
}

// True when the bytes are a well-formed GBK text (single bytes 0x01-0x80, 0x80 being the euro
// sign, or a lead byte 0x81-0xFE followed by a trail byte 0x40-0xFE other than 0x7F). NUL
// counts as malformed.
bool IsWellFormedGbk(std::string_view gbk);
// The text with every malformed byte (a lone lead byte, a bad trail, NUL, 0xFF)
// replaced by '?'. Well-formed text comes back unchanged.
std::string SanitizeGbk(std::string_view gbk);

}  // namespace kv::text
