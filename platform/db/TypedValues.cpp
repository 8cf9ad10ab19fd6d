/*
 * Builds SQL text for writes that cover many rows at once, varying it by dialect where the servers
 * differ. It only joins strings: names go in as given, and the caller binds the values row by row,
 * in the order of the markers.
 */
#include "platform/db/TypedValues.h"

namespace kv::db {

std::string Markers(size_t n) {
    std::string marks;
    marks.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) marks += i ? ",?" : "?";
    return marks;
}

std::string ValuesColumn(size_t i) {
    return "[column" + std::to_string(i + 1) + "]";
}

std::string TypedValues(CDatabase::Dialect dialect, const std::string& table,
                        const std::vector<std::string>& typeOf, size_t rows,
                        const std::string& alias) {
    std::string sql = "(VALUES ";
    const std::string row = '(' + Markers(typeOf.size()) + ')';
    sql.reserve(sql.size() + (rows + 1) * (row.size() + 1) + 64 * typeOf.size());
    if (dialect == CDatabase::Dialect::PostgreSQL) {
        sql += '(';
        // A scalar subquery that finds no row yields NULL with the column's type.
        for (size_t i = 0; i < typeOf.size(); ++i)
            sql += (i ? ",(SELECT " : "(SELECT ") + typeOf[i] + " FROM " + table + " WHERE 1=0)";
        sql += "),";
    }
    for (size_t r = 0; r < rows; ++r) {
        if (r) sql += ',';
        sql += row;
    }
    sql += ") AS " + alias;
    // SQLite and PostgreSQL name the columns of a VALUES list column1, column2 and so on by
    // themselves.
    if (dialect == CDatabase::Dialect::SqlServer) {
        sql += '(';
        for (size_t i = 0; i < typeOf.size(); ++i) sql += (i ? "," : "") + ValuesColumn(i);
        sql += ')';
    }
    return sql;
}

std::string NullSafeEqual(CDatabase::Dialect dialect, const std::string& a, const std::string& b) {
    switch (dialect) {
        case CDatabase::Dialect::SQLite:
            return a + " IS " + b;
        case CDatabase::Dialect::PostgreSQL:
            return a + " IS NOT DISTINCT FROM " + b;
        default:
            // Each operand appears twice here, so a '?' passed as one needs its value bound twice.
            return "(" + a + "=" + b + " OR (" + a + " IS NULL AND " + b + " IS NULL))";
    }
}

}  // namespace kv::db
