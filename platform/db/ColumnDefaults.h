// Inside the db layer: the default expressions a table declares for its columns, read from the
// database's own catalog, for the set-based additions that write a column for some rows of a
// statement and must give the others what an INSERT leaving it out would.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Recordset.h"

namespace kv::db {

// The catalog query of the dialect: one parameter (CatalogTableName), one row per column of the
// table with its name and its default expression (NULL when it has none).
//   SQLite      pragma_table_info
//   PostgreSQL  pg_attribute / pg_attrdef through pg_get_expr, for to_regclass(<name>) (the
//               name qualified with the schema dbo)
//   SQL Server  sys.columns / sys.default_constraints
std::string ColumnDefaultsQuery(CDatabase::Dialect dialect);
// The table's name as the catalog query takes it: SQLite and PostgreSQL the translated name
// without its schema, unquoted for SQLite ("[dbo].[TRANS]" -> "TRANS", "\"trans\""), SQL Server
// the name as written.
std::string CatalogTableName(CDatabase::Dialect dialect, const std::string& table);

// The default expressions of the record set's bound fields, in binding order: the catalog's
// text of each (the table's own DDL, spliced as SQL by the caller), "" for a column without a
// default or unknown to the catalog. Read once per table and kept in the record set.
const std::vector<std::string>& ColumnDefaults(CRecordset::Impl& d);

}  // namespace kv::db
