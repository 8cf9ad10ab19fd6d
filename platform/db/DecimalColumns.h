// What a table's catalog declares of its columns' decimal digits, read with SQLColumns: a
// DECIMAL or NUMERIC column's COLUMN_SIZE (its digits) and DECIMAL_DIGITS (those after the
// point), or, where a driver reports them otherwise (sqliteodbc gives a DECIMAL(12,2) column
// as a VARCHAR of size 2), the digits its type name declares, "DECIMAL(12,2)", "NUMERIC(18)".
// A column of another type, or one that declares no digits ("DECIMAL", a float, a text),
// declares none.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/db/Database.h"

namespace kv::db {

struct DecimalDigits {
    int precision = 0;  // digits in all
    int scale = 0;      // of them after the point
    bool operator==(const DecimalDigits&) const = default;
};

// What one row of SQLColumns declares (DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS, TYPE_NAME; a
// NULL as nullopt).
std::optional<DecimalDigits> DeclaredDigits(int dataType, std::optional<long> columnSize,
                                            std::optional<long> decimalDigits,
                                            const std::string& typeName);

// Every column of the table (as a record class names it, "[dbo].[FOLIO]") that declares
// digits, by its name in lower case. Read once per connection and table and kept with the
// connection until it is opened again. REQUIRES: db open. A database error throws
// CDBException.
const std::map<std::string, DecimalDigits>& DeclaredDecimalColumns(CDatabase& db,
                                                                   const std::string& table);

}  // namespace kv::db
