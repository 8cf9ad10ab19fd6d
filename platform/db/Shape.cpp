#include "platform/db/Shape.h"

#include <cctype>

#include "platform/db/Lexer.h"

namespace kv::db {

namespace {

bool IsKeyword(std::string_view word) {
    static const char* const kWords[] = {"and",   "or",   "not",  "in",     "is",     "between",
                                         "like",  "when", "then", "else",   "case",   "select",
                                         "where", "by",   "on",   "having", "values", "set"};
    for (const char* k : kWords) {
        if (word.size() != std::char_traits<char>::length(k)) continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(word[i])) == k[i];
        if (same) return true;
    }
    return false;
}

bool Significant(const Token& t) {
    return t.kind != Token::Space && t.kind != Token::Comment;
}

// A '-' that makes a number negative rather than subtracting it: after an operator, an opening
// parenthesis, a comma, a key word, or at the start.
bool IsUnaryMinus(const std::vector<Token>& tokens, size_t i) {
    if (tokens[i].kind != Token::Other || tokens[i].text != "-") return false;
    for (size_t j = i; j-- > 0;) {
        const Token& t = tokens[j];
        if (!Significant(t)) continue;
        if (t.kind == Token::Other) return t.text != ")";
        return t.kind == Token::Word && IsKeyword(t.text);
    }
    return true;
}

}  // namespace

Shaped ExtractLiterals(const std::string& sql) {
    std::vector<Token> tokens;
    Lexer lexer(sql);
    for (Token t; lexer.Next(t);) {
        if (t.kind == Token::Other && t.text == "?") return Shaped{sql, {}};
        tokens.push_back(t);
    }
    Shaped out;
    out.sql.reserve(sql.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        long long integer = 0;
        // A prefixed literal (E'...', N'...') is one token to the server: it stays.
        if (t.kind == Token::String && (i == 0 || tokens[i - 1].kind != Token::Word)) {
            out.params.push_back(Value::Text(Unquote(t)));
            out.sql += '?';
        } else if (i + 1 < tokens.size() && IsUnaryMinus(tokens, i) &&
                   IntegerValue(tokens[i + 1], integer)) {
            // The sign goes with the number: PostgreSQL cannot apply a unary minus to a
            // parameter of unknown type.
            out.params.push_back(Value::Int(-integer));
            out.sql += '?';
            ++i;
        } else if (IntegerValue(t, integer)) {
            out.params.push_back(Value::Int(integer));
            out.sql += '?';
        } else {
            out.sql.append(t.text);
        }
    }
    return out;
}

}  // namespace kv::db
