// Inside the db layer: the statements a record set sends, written in the hotel database's
// dialect and then translated for the connection. Values never appear in these texts: they
// are parameters ('?'), so one text serves every row of the same field set.
#pragma once

#include <map>
#include <optional>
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
// Set-based statements (at most CRecordset::kMaxSetRows rows each). The most parameter
// markers one statement of the dialect may hold: SQLite as built by Debian 32,766, PostgreSQL
// 6,000 (psqlODBC cannot describe more than about 7,400), SQL Server 2,100 less the two its
// driver may add.
size_t MaxParameters(CDatabase::Dialect dialect);
// INSERT INTO <table> (<c1>, ...) VALUES (?, ...), (?, ...), ... with `rows` rows.
// REQUIRES: columns and rows not empty.
std::string MultiInsertStatement(CDatabase::Dialect dialect, const std::string& table,
                                 const std::vector<std::string>& columns, size_t rows);
// UPDATE <table> SET <c1>=?, ... WHERE <key> IN (?, ...) for rows.size() keys, and, when
// `unchanged` names columns, each row only while those columns hold the given values.
// shared[i] says how column ui is compared: kSharedValue "<ui>=?" once for every row (each
// row read the same value), kSharedNull "<ui> IS NULL" once, kPerRow in a CASE WHEN <key>=?
// AND <ui>=? ... THEN 1 ... ELSE 0 END=1 over the rows, rows[r][i] true writing "<ui> IS NULL"
// instead of a marker; no CASE when no column is compared per row. Parameters: the SET
// values, the keys, the shared values, then per row its key and its non-NULL per-row values.
// REQUIRES: shared.size() == unchanged.size().
enum SharedCheck : char { kPerRow = 'r', kSharedValue = 'v', kSharedNull = 'n' };
std::string KeyedUpdateStatement(CDatabase::Dialect dialect, const std::string& table,
                                 const std::vector<std::string>& columns, const std::string& key,
                                 const std::vector<std::string>& unchanged,
                                 const std::string& shared,
                                 const std::vector<std::vector<bool>>& rows);

// MultiInsertStatement that also hands back the key the database gives each row added, as a
// result of one column: PostgreSQL "... VALUES ... RETURNING <key>", SQL Server "INSERT INTO
// <table> (<c1>, ...) OUTPUT INSERTED.<key> VALUES ...". The rows come back in no promised
// order. SQLite gets the plain MultiInsertStatement: sqliteodbc hands back no rows of a
// RETURNING clause, so the keys come from LastKeyQuery (the rows of one statement are
// numbered consecutively). REQUIRES: columns and rows not empty.
std::string MultiInsertKeysStatement(CDatabase::Dialect dialect, const std::string& table,
                                     const std::vector<std::string>& columns, size_t rows,
                                     const std::string& key);
// UPDATE of `rows` rows kept one by one, each by its key. columns: the columns set; setShape[i]
// kSharedValue writes column i as "<ci>=?" (one value for every row), kPerRow from the list.
// unchanged: the columns re-checked; checkShape[k] kSharedValue "<uk>=?" once, kSharedNull
// "<uk> IS NULL" once, kPerRow NullSafeEqual(<uk>, the row's value in the list).
// Without kPerRow: UPDATE <table> SET <c>=?, ... WHERE <key> IN (?, ...) AND <shared checks>.
// Else a TypedValues list [v] of (key, per-row set values, per-row check values) typed as
// those columns, joined on the key:
//   UPDATE <table> SET <c>=[v].[column2], <d>=? FROM (VALUES ...) AS [v]
//     WHERE <table>.<key>=[v].[column1] AND <table>.<u>=? AND <NullSafeEqual> ...
// (SQL Server: UPDATE <table> SET ... FROM <table> JOIN (VALUES ...) AS [v](...) ON
// <table>.<key>=[v].[column1] [WHERE ...]). Parameters: the shared SET values, then the keys
// (IN form) or per row its key, per-row SET values and per-row check values (list form), then
// the shared check values. REQUIRES: sizes of shapes and names agree; columns and rows not
// empty.
std::string QueuedUpdateStatement(CDatabase::Dialect dialect, const std::string& table,
                                  const std::string& key, const std::vector<std::string>& columns,
                                  const std::string& setShape,
                                  const std::vector<std::string>& unchanged,
                                  const std::string& checkShape, size_t rows);
// A combined addition: rows copied from rows of the table and rows given whole, of different
// field sets, in one INSERT ... SELECT ... ORDER BY, so that a generated key follows the order
// kept. Each branch is one SELECT of the statement's UNION ALL; `from` says, per column of the
// statement, where the branch takes it:
//   kFromSource     the source row's own column: [s].<column> (copies only)
//   kFromRow        a per-row value of the branch's list
//   kFromStatement  one value for every row of the branch, from a one-row list [w]
//   kFromDefault    the column's default: defaults[i] spliced as SQL, or a NULL when empty
// Shape: INSERT INTO <t> (<columns>) SELECT [u].<columns> FROM (<branches>) AS [u] ORDER BY [u].[o]
//   copy:  SELECT [c].[column1] AS [o], ... FROM <list: ordinal, source key, per-row values> AS [c]
//          JOIN <t> AS [s] ON [s].<key>=[c].[column2] [CROSS JOIN <list: 1, values> AS [w]
//          WHERE [w].[column1] IS NOT NULL]
//   given: SELECT [g].[column1] AS [o], ... FROM <list: ordinal, per-row values> AS [g]
//          [CROSS JOIN <list: 1, values> AS [w]] WHERE [g].[column1] IS NOT NULL [AND ...]
// The lists are TypedValues, so PostgreSQL types every value as its column. Parameters, branch
// by branch: each row's ordinal, source key (copies) and per-row values in column order, then
// 1 and the branch's statement-wide values in column order.
// REQUIRES: branches not empty, each with rows and from.size() == columns.size() ==
// defaults.size(); kFromSource only in copies.
enum ColumnFrom : char {
    kFromSource = 's',
    kFromRow = 'v',
    kFromStatement = 'w',
    kFromDefault = 'd',
};
struct AddBranch {
    bool copy = false;
    size_t rows = 0;
    std::string from;
};
std::string CombinedInsertStatement(CDatabase::Dialect dialect, const std::string& table,
                                    const std::string& key, const std::vector<std::string>& columns,
                                    const std::vector<AddBranch>& branches,
                                    const std::vector<std::string>& defaults);

// The query that gives the key of the connection's last addition, "" when the INSERT itself
// returns it or the dialect has none.
std::string LastKeyQuery(CDatabase::Dialect dialect);

// The statement texts of one record set, kept once built and translated, so that re-running
// the set or writing the same columns again does not build and translate them again: the
// SELECT up to its conditions and the read-back by key (each per lock), the UPDATE and INSERT
// texts per list of columns written. Every text is the one the functions above build from the
// same arguments. REQUIRES: fields and table stay the same until Reset() (the record set
// resets when it opens and closes); a change of dialect starts the memo over by itself. At
// most kMaxWrites UPDATE and INSERT texts are kept; one more starts those over.
class RecordTexts {
  public:
    static constexpr size_t kMaxWrites = 32;

    void Reset();
    Statement Select(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                     const std::string& table, const std::string& filter, const std::string& sort,
                     bool lock);
    const std::string& ByKey(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                             const std::string& table, bool lock);
    const std::string& Update(CDatabase::Dialect dialect, const std::string& table,
                              const std::vector<std::string>& columns, const std::string& key);
    const std::string& Insert(CDatabase::Dialect dialect, const std::string& table,
                              const std::vector<std::string>& columns,
                              const std::string& generatedKey);
    // The set-based texts (MultiInsertStatement, KeyedUpdateStatement), kept the same way.
    const std::string& MultiInsert(CDatabase::Dialect dialect, const std::string& table,
                                   const std::vector<std::string>& columns, size_t rows);
    const std::string& KeyedUpdate(CDatabase::Dialect dialect, const std::string& table,
                                   const std::vector<std::string>& columns, const std::string& key,
                                   const std::vector<std::string>& unchanged,
                                   const std::string& shared,
                                   const std::vector<std::vector<bool>>& rows);
    // MultiInsertKeysStatement and QueuedUpdateStatement, kept the same way.
    const std::string& MultiInsertKeys(CDatabase::Dialect dialect, const std::string& table,
                                       const std::vector<std::string>& columns, size_t rows,
                                       const std::string& key);
    const std::string& QueuedUpdate(CDatabase::Dialect dialect, const std::string& table,
                                    const std::string& key, const std::vector<std::string>& columns,
                                    const std::string& setShape,
                                    const std::vector<std::string>& unchanged,
                                    const std::string& checkShape, size_t rows);
    // CombinedInsertStatement, kept the same way.
    const std::string& CombinedInsert(CDatabase::Dialect dialect, const std::string& table,
                                      const std::string& key,
                                      const std::vector<std::string>& columns,
                                      const std::vector<AddBranch>& branches,
                                      const std::vector<std::string>& defaults);
    size_t WriteCount() const { return writes_.size(); }

  private:
    void Use(CDatabase::Dialect dialect);
    // The kept text of kind and columns, else the one build makes, kept.
    const std::string& Write(CDatabase::Dialect dialect, char kind, const std::string& key,
                             const std::vector<std::string>& columns,
                             std::string (*build)(CDatabase::Dialect, const std::string&,
                                                  const std::vector<std::string>&,
                                                  const std::string&),
                             const std::string& table);

    std::optional<CDatabase::Dialect> dialect_;
    std::optional<std::string> head_[2], byKey_[2];  // by lock
    // By statement kind ("U", "I"), key column and the columns written.
    std::map<std::vector<std::string>, std::string> writes_;
    // Set-based texts by kind, shape and columns; at most kMaxWrites as well.
    std::map<std::vector<std::string>, std::string> sets_;
    // The kept text of id, else build()'s, kept.
    template <class Build>
    const std::string& Set(std::vector<std::string> id, Build build) {
        auto it = sets_.find(id);
        if (it != sets_.end()) return it->second;
        if (sets_.size() >= kMaxWrites) sets_.clear();
        return sets_.emplace(std::move(id), build()).first->second;
    }
};

}  // namespace kv::db
