// Inside the db layer: reading the rows of an executed statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Fields.h"
#include "platform/db/Odbc.h"

namespace kv::db {

struct Column {
    CFieldExchange::Kind kind;
    int maxLength;  // texts: longer values are cut to this many bytes; 0 keeps them whole
};

// Every row of the statement's result. With columns empty every result column is read as
// text (a free query) and `names` receives the column names; otherwise the first
// columns.size() columns are read as their kinds. A text is read whole (SQLGetData until the
// driver has no more) before it is cut, so the driver never splits a two-byte character.
void FetchAll(const Target& stmt, const std::vector<Column>& columns,
              std::vector<std::string>* names, std::vector<Row>& rows, std::string_view context);

// The first column of the first row as an integer: a generated key. Skips results without
// columns (SQL Server's row counts before SCOPE_IDENTITY). False when there is none.
bool FetchKey(const Target& stmt, long long& key, std::string_view context);

}  // namespace kv::db
