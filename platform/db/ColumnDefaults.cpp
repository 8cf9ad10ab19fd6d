/*
 * Reads the default expressions of a table's columns from the database catalog and lines them up
 * with a record set's bound fields. ColumnDefaults picks the query and the table name form for the
 * dialect, runs the query with the name as a parameter, matches the rows by column name and keeps
 * the result in the record set. The query and the name form must fit each other, so a change for
 * one dialect usually touches both switches.
 */
#include "platform/db/ColumnDefaults.h"

#include "platform/db/RecordsetImpl.h"

namespace kv::db {

namespace {

// Column names are compared without case because the catalog may spell a name differently from the
// binding: "Price" matches "PRICE".
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string ColumnDefaultsQuery(CDatabase::Dialect dialect) {
    switch (dialect) {
        case CDatabase::Dialect::SQLite:
            return "SELECT name, dflt_value FROM pragma_table_info(?)";
        case CDatabase::Dialect::PostgreSQL:
            return "SELECT a.attname, pg_get_expr(d.adbin, d.adrelid) FROM pg_attribute a "
                   "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                   "WHERE a.attrelid = to_regclass(?) AND a.attnum > 0 AND NOT a.attisdropped";
        // Dialect::Other shares the SQL Server query, and CatalogTableName likewise leaves its
        // table name as written.
        default:
            return "SELECT c.name, d.definition FROM sys.columns c "
                   "LEFT JOIN sys.default_constraints d ON d.parent_object_id = c.object_id "
                   "AND d.parent_column_id = c.column_id WHERE c.object_id = OBJECT_ID(?)";
    }
}

std::string CatalogTableName(CDatabase::Dialect dialect, const std::string& table) {
    switch (dialect) {
        case CDatabase::Dialect::SQLite:
            return BareName(table);
        case CDatabase::Dialect::PostgreSQL:
            return TranslateSql(dialect, table);
        default:
            return table;
    }
}

const std::vector<std::string>& ColumnDefaults(CRecordset::Impl& d) {
    // The kept list counts only while the record set still names the same table; after a change of
    // table the catalog is read again.
    if (d.columnDefaults && d.columnDefaults->first == d.table) return d.columnDefaults->second;
    const std::string sql = ColumnDefaultsQuery(d.dialect());
    std::vector<Row> rows;
    std::vector<std::string> names;
    {
        Run run = d.Execute(sql, {Value::Text(CatalogTableName(d.dialect(), d.table))});
        try {
            FetchAll(run.lease.target(), {}, &names, rows, sql);
        } catch (...) {
            // After a failed fetch the lease is discarded and the failure noted on the database
            // before the exception goes on; nothing is stored, so the next call tries again.
            run.lease.Discard();
            d.db().NoteFailure();
            throw;
        }
    }
    std::vector<std::string> defaults(d.fields.size());
    for (const Row& row : rows) {
        // Skipped rows leave the "" the vector was filled with, which is how a column without a
        // default is reported.
        if (row.size() < 2 || row[1].null) continue;
        for (size_t i = 0; i < d.fields.size(); ++i)
            if (EqualNoCase(BareName(d.fields[i].name), row[0].text)) defaults[i] = row[1].text;
    }
    d.columnDefaults.emplace(d.table, std::move(defaults));
    return d.columnDefaults->second;
}

}  // namespace kv::db
