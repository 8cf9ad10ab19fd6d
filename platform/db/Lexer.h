// A small SQL lexer for the dialect translation and the literal extraction: it tells string
// literals, quoted and bracketed names, comments, words and numbers apart, so that neither
// ever looks inside a string literal. GBK two-byte characters are kept whole.
#pragma once

#include <string_view>

namespace kv::db {

struct Token {
    enum Kind {
        String,     // '...' with '' inside
        Quoted,     // "..." with "" inside
        Bracketed,  // [...] with ]] inside
        Comment,    // -- to the end of the line, or /* ... */
        Word,       // a name or keyword
        Number,     // 12, 12.50, 1e5
        Space,
        Other,  // one character of punctuation
    };
    Kind kind;
    std::string_view text;
};

class Lexer {
  public:
    explicit Lexer(std::string_view sql) : sql_(sql) {}
    // False at the end of the text.
    bool Next(Token& token);

  private:
    std::string_view sql_;
    size_t pos_ = 0;
};

// The content of a String, Quoted or Bracketed token with its doubled closing character made
// single again ("'it''s'" -> "it's").
std::string Unquote(const Token& token);

// The integer a Number token holds, when it is a plain decimal integer within 64 bits.
bool IntegerValue(const Token& token, long long& value);

}  // namespace kv::db
