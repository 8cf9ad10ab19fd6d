/*
 * Reads whole tables as text values and compares two such readings, for either of two backends.
 * Column names come from the database's own catalog, so ReadRows follows whatever columns a table
 * has. Two results of ReadRows, taken before and after a change, go into ChangedColumns, whose
 * column sets can be held against MergeWritable. DumpTables stands apart: it needs no column names
 * and gives one string to compare whole.
 */
#include "tests/reliability/Tables.h"

#include <algorithm>

#include "platform/text/Format.h"

namespace kvrel {

using kv::text::Format;

namespace {
bool Postgres(kvtest::TestDatabase& db) {
    return db.backend() == kvtest::Backend::PostgreSQL;
}
}  // namespace

Columns ColumnsOf(kvtest::TestDatabase& db, const std::string& table) {
    Columns out;
    const std::string sql =
        Postgres(db)
            ? Format(
                  "SELECT column_name FROM information_schema.columns WHERE "
                  "table_schema = 'dbo' AND table_name = '%s' ORDER BY "
                  "ordinal_position",
                  table.c_str())
            : Format("SELECT lower(name) FROM pragma_table_info('%s') ORDER BY cid", table.c_str());
    for (const kvtest::Row& r : db.Query(sql)) out.push_back(r[0].value_or(""));
    return out;
}

// PostgreSQL reports primary key columns as not nullable, so its query drops the key by itself.
// SQLite can report notnull = 0 for a key column, hence the extra pk = 0.
Columns NullableColumnsOf(kvtest::TestDatabase& db, const std::string& table) {
    Columns out;
    const std::string sql =
        Postgres(db) ? Format(
                           "SELECT column_name FROM information_schema.columns WHERE "
                           "table_schema = 'dbo' AND table_name = '%s' AND is_nullable = "
                           "'YES' ORDER BY ordinal_position",
                           table.c_str())
                     : Format(
                           "SELECT lower(name) FROM pragma_table_info('%s') WHERE \"notnull\" "
                           "= 0 AND pk = 0 ORDER BY cid",
                           table.c_str());
    for (const kvtest::Row& r : db.Query(sql)) out.push_back(r[0].value_or(""));
    return out;
}

TableRows ReadRows(kvtest::TestDatabase& db, const std::string& table) {
    const Columns columns = ColumnsOf(db, table);
    std::string list;
    // The select list keeps the order of `columns`, which is what lets r[i] below be stored under
    // columns[i].
    for (const std::string& c : columns) list += (list.empty() ? "\"" : ", \"") + c + "\"";
    TableRows rows;
    for (const kvtest::Row& r : db.Query("SELECT " + list + " FROM " + table)) {
        NamedRow row;
        for (std::size_t i = 0; i < columns.size(); ++i) row[columns[i]] = r[i];
        // Rows sharing a first column would overwrite one another here, so that column must be
        // unique.
        rows[r[0].value_or("")] = std::move(row);
    }
    return rows;
}

std::string DumpTables(kvtest::NativeDb& db, const std::vector<std::string>& tables) {
    std::string out;
    for (const std::string& table : tables) {
        std::vector<std::string> lines;
        for (const kvtest::Row& row : db.Query("SELECT * FROM " + table)) {
            std::string line;
            // NULL gets its own mark so that it differs from an empty string in the dump.
            for (const auto& v : row) line += v.value_or("<NULL>") + "|";
            lines.push_back(line);
        }
        // A SELECT without ORDER BY promises no row order; sorting makes dumps of equal contents
        // equal.
        std::sort(lines.begin(), lines.end());
        out += "== " + table + "\n";
        for (const std::string& l : lines) out += l + "\n";
    }
    return out;
}

// Unchanged rows get no entry. With row 5 going from {a:1, b:2} to {a:1, b:3} and row 6 new, the
// result is "5": {b} and "+6": {a, b}. A row in both readings must have the same columns in both,
// since at() throws on a missing one.
std::map<std::string, std::set<std::string>> ChangedColumns(const TableRows& before,
                                                            const TableRows& after) {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& [key, row] : after) {
        auto old = before.find(key);
        for (const auto& [column, value] : row)
            if (old == before.end() || old->second.at(column) != value)
                out[old == before.end() ? "+" + key : key].insert(column);
    }
    // Indexing alone creates the entry, so a vanished row shows up with an empty set.
    for (const auto& [key, row] : before)
        if (!after.count(key)) out["-" + key];
    return out;
}

const std::set<std::string>& MergeWritable(const std::string& table) {
    static const std::map<std::string, std::set<std::string>> writable = {
        {"trans", {"settled", "receiptno", "receiptdate", "receipttime", "settledclerk"}},
        {"folio", {"debit", "credit", "txfred", "balance"}},
        {"gstprofile", {"debit", "credit", "balance", "changeclerk", "changedate", "changetime"}},
        {"grpprofile",
         {"charge", "credit", "postconstrain", "balance", "chgclerk", "chgdate", "chgtime"}},
        {"tamain", {"varcharge", "credit", "balance", "chg_clerk", "chg_date", "chg_time"}},
        {"receipt", {}},
    };
    // Static, so the reference returned for an unlisted table stays valid.
    static const std::set<std::string> none;
    auto it = writable.find(table);
    return it == writable.end() ? none : it->second;
}

}  // namespace kvrel
