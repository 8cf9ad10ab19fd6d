/*
 * Splits SQL text into tokens that follow one another without gaps, so joining their texts gives
 * back the input. Next picks the kind from the first one or two characters and moves pos_ to the
 * token's end; malformed input never fails, it just ends up in some token. Token texts are views
 * into the caller's SQL, which must outlive them. Unquote and IntegerValue then turn a token into
 * its value.
 */
#include "platform/db/Lexer.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kv::db {

namespace {

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Bytes from 0x80 up count as letters, so a name may start with a two-byte character. A $ is
// accepted only after the first character.
bool IsWordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' || c == '#' ||
           c >= 0x80;
}
bool IsWordPart(unsigned char c) {
    return IsWordStart(c) || IsDigit(c) || c == '$';
}
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool Lexer::Next(Token& token) {
    if (pos_ >= sql_.size()) return false;
    const size_t start = pos_;
    // Past the end this gives 0, which is no digit, space or word character, so looking ahead
    // needs no bounds check and the loops stop there.
    const auto at = [&](size_t i) -> unsigned char {
        return i < sql_.size() ? static_cast<unsigned char>(sql_[i]) : 0;
    };
    const unsigned char c = at(pos_);
    auto closeQuoted = [&](char close) {
        ++pos_;
        while (pos_ < sql_.size()) {
            if (sql_[pos_] == close) {
                // A doubled closing character is content: in 'it''s' the two middle quotes are
                // skipped as a pair and the last one ends the token. Without a closing character
                // the token runs to the end of the text.
                if (at(pos_ + 1) == static_cast<unsigned char>(close)) {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            ++pos_;
        }
    };
    if (c == '\'') {
        closeQuoted('\'');
        token.kind = Token::String;
    } else if (c == '"') {
        closeQuoted('"');
        token.kind = Token::Quoted;
    } else if (c == '[') {
        closeQuoted(']');
        token.kind = Token::Bracketed;
    } else if (c == '-' && at(pos_ + 1) == '-') {
        while (pos_ < sql_.size() && sql_[pos_] != '\n') ++pos_;
        token.kind = Token::Comment;
    } else if (c == '/' && at(pos_ + 1) == '*') {
        size_t end = sql_.find("*/", pos_ + 2);
        pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
        token.kind = Token::Comment;
    } else if (IsSpace(c)) {
        while (pos_ < sql_.size() && IsSpace(at(pos_))) ++pos_;
        token.kind = Token::Space;
    } else if (IsDigit(c) || (c == '.' && IsDigit(at(pos_ + 1)))) {
        while (IsDigit(at(pos_))) ++pos_;
        if (at(pos_) == '.') {
            ++pos_;
            while (IsDigit(at(pos_))) ++pos_;
        }
        // An e belongs to the number only when a digit follows, directly or after a sign. 1e5 and
        // 1e+5 are numbers, while 1e fails this test and becomes a word below.
        if ((at(pos_) == 'e' || at(pos_) == 'E') &&
            (IsDigit(at(pos_ + 1)) ||
             ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && IsDigit(at(pos_ + 2))))) {
            pos_ += 2;
            while (IsDigit(at(pos_))) ++pos_;
        }
        token.kind = Token::Number;
        // "1abc" is no number: a name that starts with digits, as SQLite and SQL Server allow.
        if (IsWordPart(at(pos_))) {
            while (IsWordPart(at(pos_))) ++pos_;
            token.kind = Token::Word;
        }
    } else if (IsWordStart(c)) {
        while (pos_ < sql_.size() && IsWordPart(at(pos_))) {
            // A GBK lead byte takes its trail byte with it, whatever that byte is.
            pos_ += (at(pos_) >= 0x81 && at(pos_) <= 0xFE && pos_ + 1 < sql_.size()) ? 2 : 1;
        }
        token.kind = Token::Word;
    } else {
        // A sign is a token of its own: -5 gives Other and then Number.
        ++pos_;
        token.kind = Token::Other;
    }
    if (pos_ > sql_.size()) pos_ = sql_.size();
    token.text = sql_.substr(start, pos_ - start);
    return true;
}

std::string Unquote(const Token& token) {
    std::string_view t = token.text;
    // A lone opening character has no content and gives an empty string.
    if (t.size() < 2) return std::string(t.size() == 1 ? std::string_view() : t);
    const char close = t.back();
    std::string_view inner = t.substr(1, t.size() - 2);
    // An unterminated literal runs to the end of the text.
    if ((token.kind == Token::String && close != '\'') ||
        (token.kind == Token::Quoted && close != '"') ||
        (token.kind == Token::Bracketed && close != ']'))
        inner = t.substr(1);
    const char doubled = token.kind == Token::String   ? '\''
                         : token.kind == Token::Quoted ? '"'
                                                       : ']';
    std::string out;
    out.reserve(inner.size());
    for (size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        // Keeps the first of a doubled pair and steps over the second.
        if (inner[i] == doubled && i + 1 < inner.size() && inner[i + 1] == doubled) ++i;
    }
    return out;
}

bool IntegerValue(const Token& token, long long& value) {
    // Eighteen digits always fit in a long long, so strtoll cannot overflow; longer numbers are
    // refused, even those that would fit. 12.50 and 1e5 are refused too, and value is left
    // unchanged.
    if (token.kind != Token::Number || token.text.empty() || token.text.size() > 18) return false;
    for (char ch : token.text)
        if (ch < '0' || ch > '9') return false;
    value = std::strtoll(std::string(token.text).c_str(), nullptr, 10);
    return true;
}

}  // namespace kv::db
