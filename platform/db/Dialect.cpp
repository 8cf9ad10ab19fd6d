// Dialect detection and translation of the hotel database's own SQL (see Database.h).
#include <cctype>

#include "platform/db/Database.h"
#include "platform/db/Lexer.h"
#include "platform/db/Params.h"

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Accepts the bare word as well as the bracketed name, in upper or lower case, so [DBO] and dbo
// are both found.
bool IsDbo(const kv::db::Token& t) {
    if (t.kind == kv::db::Token::Word) return Lower(t.text) == "dbo";
    if (t.kind == kv::db::Token::Bracketed) return Lower(kv::db::Unquote(t)) == "dbo";
    return false;
}

bool IsDot(const kv::db::Token& t) {
    return t.kind == kv::db::Token::Other && t.text == ".";
}

}  // namespace

// Looks for a part of the name without regard to case, so "Microsoft SQL Server" matches "sql
// server". A name that matches nothing gives Other, whose statements TranslateSql returns as
// written.
CDatabase::Dialect DialectFromDbmsName(const std::string& dbmsName) {
    std::string name = Lower(dbmsName);
    if (name.find("postgres") != std::string::npos) return CDatabase::Dialect::PostgreSQL;
    if (name.find("sqlite") != std::string::npos) return CDatabase::Dialect::SQLite;
    if (name.find("sql server") != std::string::npos || name.find("sqlserver") != std::string::npos)
        return CDatabase::Dialect::SqlServer;
    return CDatabase::Dialect::Other;
}

std::string TranslateSql(CDatabase::Dialect dialect, const std::string& sql) {
    using kv::db::Token;
    if (dialect != CDatabase::Dialect::SQLite && dialect != CDatabase::Dialect::PostgreSQL)
        return sql;
    std::vector<Token> tokens;
    kv::db::Lexer lexer(sql);
    for (Token t; lexer.Next(t);) tokens.push_back(t);

    std::string out;
    out.reserve(sql.size() + 16);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // "[dbo]." and "dbo.": SQLite has no schemas, so the qualifier goes; PostgreSQL keeps
        // it, unquoted, so that the name never depends on the session's search_path. A name
        // after a dot ("x.dbo") stays.
        if (IsDbo(t) && i + 1 < tokens.size() && IsDot(tokens[i + 1]) &&
            (i == 0 || !IsDot(tokens[i - 1]))) {
            if (dialect == CDatabase::Dialect::PostgreSQL) out += "dbo.";
            ++i;
            continue;
        }
        if (t.kind == Token::Bracketed && dialect == CDatabase::Dialect::PostgreSQL) {
            // The quoted lower-case form means what the unquoted, folded name means, and
            // still allows names that are key words ("Date", "User").
            out += '"';
            for (char c : Lower(kv::db::Unquote(t))) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
            continue;
        }
        out.append(t.text);
    }
    return out;
}

// The bytes are cleaned before quotes are doubled. In well-formed GBK a second byte is 0x40 or
// higher, so every 0x27 the loop meets is a real quote. O'Hara becomes 'O''Hara', and empty text
// becomes ''.
std::string SqlLiteral(std::string_view text) {
    std::string clean = kv::db::StrictGbk(text);
    std::string out;
    out.reserve(clean.size() + 2);
    out += '\'';
    for (char c : clean) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}
