// Inside the db layer: the statements a record set sends, written in the hotel database's
// dialect and then translated for the connection. Values never appear in these texts: they
// are parameters ('?'), so one text serves every row of the same field set.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Fields.h"
#include "platform/db/Shape.h"

namespace kv::db {

// The column a field names, without its table: "[dbo].[GstProfile].[CompanyAcct]" ->
// "[CompanyAcct]".
std::string ColumnOf(const std::string& fieldName);
// The bare name, for matching by name: "[Serial]" -> "Serial".
std::string BareName(const std::string& fieldName);

// True when the table expression names one table (a record set over a list of tables is
// read-only).
bool IsSingleTable(const std::string& tableExpression);

struct Statement {
    std::string sql;  // translated
    std::vector<Value> params;
};

// SELECT <fields> FROM <table> [WHERE filter] [ORDER BY sort], the filter's literals taken
// out as parameters; `lock` adds the dialect's row lock (FOR UPDATE, UPDLOCK).
Statement SelectStatement(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                          const std::string& table, const std::string& filter,
                          const std::string& sort, bool lock);
// A whole SELECT text (a free query) with the filter and sort appended when given.
Statement FreeStatement(CDatabase::Dialect dialect, const std::string& select,
                        const std::string& filter, const std::string& sort);
// SELECT <fields> FROM <table> WHERE <key> = ?
std::string SelectByKey(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                        const std::string& table, bool lock);
// SELECT 1 FROM <table> WHERE <key> = ?
std::string ExistsByKey(CDatabase::Dialect dialect, const std::string& table,
                        const std::string& key);
// UPDATE <table> SET <c1> = ?, ... WHERE <key> = ?
std::string UpdateStatement(CDatabase::Dialect dialect, const std::string& table,
                            const std::vector<std::string>& columns, const std::string& key);
// INSERT INTO <table> (<c1>, ...) VALUES (?, ...), or DEFAULT VALUES; with generatedKey set,
// the dialect's way of handing back the new key in the same statement (PostgreSQL RETURNING,
// SQL Server SCOPE_IDENTITY); SQLite asks last_insert_rowid() afterwards (LastKeyQuery).
std::string InsertStatement(CDatabase::Dialect dialect, const std::string& table,
                            const std::vector<std::string>& columns,
                            const std::string& generatedKey);
// The query that gives the key of the connection's last addition, "" when the INSERT itself
// returns it or the dialect has none.
std::string LastKeyQuery(CDatabase::Dialect dialect);

}  // namespace kv::db
