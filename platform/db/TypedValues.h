// The pieces of SQL that the set-based writes spanning many rows share: a list of values
// given as parameters, typed as the table's own columns, and a comparison that holds for two
// NULLs. Texts are in the layer's bracketed dialect, before translation.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Database.h"

namespace kv::db {

// A derived table of `rows` rows of parameter markers, one column per entry of typeOf:
//   (VALUES (?, ?, ...), (?, ?, ...), ...) AS <alias>
// whose columns are named column1, column2, ... (ValuesColumn). On PostgreSQL the list starts
// with one more row, ((SELECT <typeOf[0]> FROM <table> WHERE 1=0), ...): all NULL, it gives
// each column its table column's type, where untyped markers alone would be taken for texts,
// which PostgreSQL neither compares with nor assigns to a number or a date column. A join on a
// column of the list drops that row; a caller that does not join filters it out by a column
// that is never NULL. SQL Server gets the column names as the alias's list. REQUIRES: typeOf
// and rows not empty; typeOf names columns of table.
std::string TypedValues(CDatabase::Dialect dialect, const std::string& table,
                        const std::vector<std::string>& typeOf, size_t rows,
                        const std::string& alias);

// "?,?,...,?": n parameter markers, as a VALUES row or an IN list holds them ("" for 0).
std::string Markers(size_t n);

// "[column<i+1>]": the name of column i (from 0) of a TypedValues table.
std::string ValuesColumn(size_t i);

// a = b, also true when both are NULL: SQLite "a IS b", PostgreSQL "a IS NOT DISTINCT FROM b",
// SQL Server "(a = b OR (a IS NULL AND b IS NULL))".
std::string NullSafeEqual(CDatabase::Dialect dialect, const std::string& a, const std::string& b);

}  // namespace kv::db
