/*
 * Looks up how many digits a table's columns declare, through the ODBC catalog, and keeps the
 * answer with the connection. A request is served from the connection's map when it can be;
 * otherwise the table expression is split into schema and table, SQLColumns runs on a leased
 * statement, and its rows are turned into precision and scale. The map is filled only after all of
 * that succeeds, so a failed read leaves nothing behind and the next call asks again.
 */
#include "platform/db/DecimalColumns.h"

#include <cctype>
#include <cstdlib>
#include <regex>

#include "platform/db/DatabaseImpl.h"
#include "platform/db/Fetch.h"
#include "platform/db/Lexer.h"
#include "platform/db/RecordSql.h"

namespace kv::db {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// NULL and empty text give nullopt, while text that doesn't start with a number gives 0, as strtol
// does.
std::optional<long> Number(const Cell& cell) {
    if (cell.null || cell.text.empty()) return std::nullopt;
    return std::strtol(cell.text.c_str(), nullptr, 10);
}

// "[dbo].[FOLIO]" as SQLColumns takes it: the schema (none on SQLite) and the table, folded to
// lower case where the dialect folds unquoted names.
struct CatalogName {
    std::optional<std::string> schema;
    std::string table;
};
CatalogName CatalogNameOf(CDatabase::Dialect dialect, const std::string& expression) {
    std::vector<std::string> parts;
    Lexer lexer(expression);
    for (Token t; lexer.Next(t);)
        if (t.kind == Token::Bracketed || t.kind == Token::Quoted || t.kind == Token::Word)
            parts.push_back(t.kind == Token::Word ? std::string(t.text) : Unquote(t));
    CatalogName name;
    if (parts.empty()) return name;
    name.table = parts.back();
    if (parts.size() > 1 && dialect != CDatabase::Dialect::SQLite) name.schema = parts[0];
    // TranslateSql writes bracketed names in lower case for PostgreSQL, so the catalog must be
    // asked the same way: "[dbo].[FOLIO]" becomes dbo and folio.
    if (dialect == CDatabase::Dialect::PostgreSQL) {
        name.table = Lower(name.table);
        if (name.schema) name.schema = Lower(*name.schema);
    }
    return name;
}

}  // namespace

std::optional<DecimalDigits> DeclaredDigits(int dataType, std::optional<long> columnSize,
                                            std::optional<long> decimalDigits,
                                            const std::string& typeName) {
    if ((dataType == SQL_DECIMAL || dataType == SQL_NUMERIC) && columnSize && *columnSize > 0 &&
        decimalDigits && *decimalDigits >= 0 && *decimalDigits <= *columnSize)
        return DecimalDigits{static_cast<int>(*columnSize), static_cast<int>(*decimalDigits)};
    // "DECIMAL(12,2)" gives 12 and 2; "NUMERIC(18)" leaves group 4 unmatched, so its scale is 0.
    // At most four digits match, which keeps atoi in range.
    static const std::regex declared(
        R"(^\s*(decimal|numeric|number)\s*\(\s*(\d{1,4})\s*(,\s*(\d{1,4})\s*)?\)\s*$)",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(typeName, m, declared)) return std::nullopt;
    const int precision = std::atoi(m[2].str().c_str());
    const int scale = m[4].matched ? std::atoi(m[4].str().c_str()) : 0;
    if (precision <= 0 || scale > precision) return std::nullopt;
    return DecimalDigits{precision, scale};
}

const std::map<std::string, DecimalDigits>& DeclaredDecimalColumns(CDatabase& db,
                                                                   const std::string& table) {
    CDatabase::Impl& d = DatabaseImplAccess::Of(db);
    // The key is the expression as written, so "[dbo].[FOLIO]" and "dbo.FOLIO" are separate
    // entries. A table that declares no digits is kept as an empty map and not read again.
    if (auto known = d.declaredDigits.find(table); known != d.declaredDigits.end())
        return known->second;
    d.RequireOpen("reading the columns of a table");
    const CatalogName name = CatalogNameOf(d.dialect, table);
    const std::string context = "reading the columns of " + table;
    std::vector<Row> rows;
    {
        auto lease = d.cache->AcquireDirect(d.queryTimeout);
        try {
            // A missing schema becomes a null pointer, which SQLColumns takes as no restriction.
            // The pointer refers into the string passed, so that must outlive the call.
            auto text = [](const std::optional<std::string>& s) {
                return s ? reinterpret_cast<SQLCHAR*>(const_cast<char*>(s->c_str())) : nullptr;
            };
            const std::optional<std::string> tableName = name.table;
            KV_ODBC(lease.target(), context,
                    SQLColumns(lease.get(), nullptr, 0, text(name.schema),
                               name.schema ? SQL_NTS : 0, text(tableName), SQL_NTS, nullptr, 0));
            std::vector<std::string> names;
            FetchAll(lease.target(), {}, &names, rows, context);
        } catch (...) {
            lease.Discard();
            d.NoteFailure();
            throw;
        }
    }
    // TABLE_NAME 3, COLUMN_NAME 4, DATA_TYPE 5, TYPE_NAME 6, COLUMN_SIZE 7, DECIMAL_DIGITS 9.
    std::map<std::string, DecimalDigits> columns;
    for (const Row& row : rows) {
        // SQLColumns reads the table name as a pattern in which "_" matches any character, so rows
        // of other tables can come back and are dropped here. Columns count from 1 but cells from
        // 0: TABLE_NAME is row[2].
        if (row.size() < 9 || Lower(row[2].text) != Lower(name.table)) continue;
        const std::optional<DecimalDigits> digits =
            DeclaredDigits(static_cast<int>(Number(row[4]).value_or(0)), Number(row[6]),
                           Number(row[8]), row[5].text);
        if (digits) columns[Lower(row[3].text)] = *digits;
    }
    return d.declaredDigits.emplace(table, std::move(columns)).first->second;
}

}  // namespace kv::db
