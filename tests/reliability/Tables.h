// Whole rows of the hotel tables, column by column, read natively: to see exactly which columns
// of which rows a merge changed, and that it changed nothing else.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestDatabase.h"

namespace kvrel {

using Columns = std::vector<std::string>;
// A row by column name; nullopt is NULL.
using NamedRow = std::map<std::string, std::optional<std::string>>;
// Rows by the table's key (its first column).
using TableRows = std::map<std::string, NamedRow>;

// The columns of a table, in table order (lower case).
Columns ColumnsOf(kvtest::TestDatabase& db, const std::string& table);
// The columns that may hold NULL, leaving out the key.
Columns NullableColumnsOf(kvtest::TestDatabase& db, const std::string& table);

TableRows ReadRows(kvtest::TestDatabase& db, const std::string& table);

// Every row of the tables, sorted, as text, through the given connection (as
// TestDatabase::Dump does through its own).
std::string DumpTables(kvtest::NativeDb& db, const std::vector<std::string>& tables);

// Per key, the columns whose values differ; a row only in `after` is listed under "+" with
// every column, a row only in `before` under "-".
std::map<std::string, std::set<std::string>> ChangedColumns(const TableRows& before,
                                                            const TableRows& after);

// The columns a merge writes in the rows it changes, by table: the moved postings' rewrite,
// the folios' and profiles' balances and change stamps.
const std::set<std::string>& MergeWritable(const std::string& table);

}  // namespace kvrel
