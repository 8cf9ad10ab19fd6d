#include "platform/db/Shape.h"

#include "platform/db/Lexer.h"

namespace kv::db {

Shaped ExtractLiterals(const std::string& sql) {
    Shaped out;
    out.sql.reserve(sql.size());
    Lexer lexer(sql);
    Token::Kind previous = Token::Space;
    for (Token t; lexer.Next(t); previous = t.kind) {
        long long integer = 0;
        if (t.kind == Token::Other && t.text == "?") return Shaped{sql, {}};
        // A prefixed literal (E'...', N'...') is one token to the server: it stays.
        if (t.kind == Token::String && previous != Token::Word) {
            out.params.push_back(Value::Text(Unquote(t)));
            out.sql += '?';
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
