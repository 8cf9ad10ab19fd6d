/*
 * Assembles SELECT, UPDATE and INSERT texts with '?' markers in the bracketed dialect and passes
 * them through TranslateSql. The order of the markers in a text is the order in which its
 * parameters must be bound, so moving a clause changes what the caller has to supply. RecordTexts
 * sits in front of the builders: it looks a text up by the arguments that shape it and calls the
 * builder when none is kept. Its lookup ids leave out the table, which is why Reset has to run
 * before the same object serves another one. A SELECT is kept up to its FROM part, and its filter
 * and sort are translated on every call.
 */
#include "platform/db/RecordSql.h"

#include "platform/db/Lexer.h"
#include "platform/db/TypedValues.h"

namespace kv::db {

namespace {

// The top-level parts of a comma-separated list (commas inside brackets, quotes or
// parentheses do not count).
std::vector<std::string> SplitList(const std::string& list) {
    // Starts with one empty part, so an empty list yields one part and IsSingleTable answers true
    // for it.
    std::vector<std::string> parts(1);
    int depth = 0;
    Lexer lexer(list);
    for (Token t; lexer.Next(t);) {
        // Depth keeps a call's arguments together: "[A],f([B],[C])" splits into "[A]" and
        // "f([B],[C])", because the second comma is met at depth 1.
        if (t.kind == Token::Other && t.text == "(") ++depth;
        if (t.kind == Token::Other && t.text == ")") --depth;
        if (t.kind == Token::Other && t.text == "," && depth == 0) {
            parts.emplace_back();
            continue;
        }
        parts.back().append(t.text);
    }
    return parts;
}

std::string FieldList(const std::vector<Field>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += fields[i].name;
    }
    return out;
}

// The FROM part, with SQL Server's row lock hint on each table when locking.
std::string FromPart(CDatabase::Dialect dialect, const std::string& table, bool lock) {
    if (!lock || dialect != CDatabase::Dialect::SqlServer) return table;
    std::string out;
    // A table hint covers just the table it follows, so the list is split and each part gets its
    // own: "[A],[B]" becomes "[A] WITH (UPDLOCK, ROWLOCK),[B] WITH (UPDLOCK, ROWLOCK)".
    for (const auto& part : SplitList(table)) {
        if (!out.empty()) out += ',';
        out += part + " WITH (UPDLOCK, ROWLOCK)";
    }
    return out;
}

// FOR UPDATE has to follow ORDER BY, so this is kept apart from FromPart and added last. It is
// written for the target dialect and joins the text after translation.
std::string LockSuffix(CDatabase::Dialect dialect, bool lock) {
    return lock && dialect == CDatabase::Dialect::PostgreSQL ? " FOR UPDATE" : "";
}

void AppendConditions(CDatabase::Dialect dialect, Statement& st, const std::string& filter,
                      const std::string& sort) {
    if (!filter.empty()) {
        // Translation comes first, so the literals taken out are those of the translated text and
        // the parameters match the markers in where.sql.
        Shaped where = ExtractLiterals(TranslateSql(dialect, filter));
        st.sql += " WHERE " + where.sql;
        // Replaces the parameters instead of adding to them, so st must arrive without any.
        // Literals in the sort stay in the text and add none.
        st.params = std::move(where.params);
    }
    if (!sort.empty()) st.sql += " ORDER BY " + TranslateSql(dialect, sort);
}

// The translated SELECT up to its conditions.
std::string SelectHead(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                       const std::string& table, bool lock) {
    return TranslateSql(dialect,
                        "SELECT " + FieldList(fields) + " FROM " + FromPart(dialect, table, lock));
}

// The head must already be translated, whether fresh from SelectHead or kept by RecordTexts; only
// the conditions are translated here.
Statement FinishSelect(CDatabase::Dialect dialect, std::string head, const std::string& filter,
                       const std::string& sort, bool lock) {
    Statement st;
    st.sql = std::move(head);
    AppendConditions(dialect, st, filter, sort);
    st.sql += LockSuffix(dialect, lock);
    return st;
}

}  // namespace

std::string ColumnOf(const std::string& fieldName) {
    Lexer lexer(fieldName);
    std::string last;
    // The last name token wins, with its brackets or quotes kept. A field written as a call, such
    // as "f([A])", therefore gives "[A]", and a text without a name token is returned whole.
    for (Token t; lexer.Next(t);) {
        if (t.kind == Token::Bracketed || t.kind == Token::Quoted || t.kind == Token::Word)
            last = std::string(t.text);
    }
    return last.empty() ? fieldName : last;
}

std::string BareName(const std::string& fieldName) {
    std::string column = ColumnOf(fieldName);
    Lexer lexer(column);
    Token t;
    // ColumnOf leaves the delimiters on, so the name is lexed once more to let Unquote take them
    // off. An undelimited word goes back as it is.
    if (lexer.Next(t) && (t.kind == Token::Bracketed || t.kind == Token::Quoted)) return Unquote(t);
    return column;
}

bool IsSingleTable(const std::string& tableExpression) {
    return SplitList(tableExpression).size() == 1;
}

Statement SelectStatement(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                          const std::string& table, const std::string& filter,
                          const std::string& sort, bool lock) {
    return FinishSelect(dialect, SelectHead(dialect, fields, table, lock), filter, sort, lock);
}

Statement FreeStatement(CDatabase::Dialect dialect, const std::string& select,
                        const std::string& filter, const std::string& sort) {
    Statement st;
    // The conditions go at the very end, so a select used with a filter must stop after its FROM
    // part, and one used with a sort must have no ORDER BY. Literals inside select stay in the
    // text; only the filter's become parameters.
    st.sql = TranslateSql(dialect, select);
    AppendConditions(dialect, st, filter, sort);
    return st;
}

std::string SelectByKey(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                        const std::string& table, bool lock) {
    // The first field is taken as the key, and at(0) throws when the list is empty. Its table
    // prefix is dropped: "[T].[Id]" is compared as "[Id]=?". The lock suffix is joined after
    // translation, as in FinishSelect.
    return TranslateSql(dialect, "SELECT " + FieldList(fields) + " FROM " +
                                     FromPart(dialect, table, lock) + " WHERE " +
                                     ColumnOf(fields.at(0).name) + "=?") +
           LockSuffix(dialect, lock);
}

std::string ExistsByKey(CDatabase::Dialect dialect, const std::string& table,
                        const std::string& key) {
    return TranslateSql(dialect, "SELECT 1 FROM " + table + " WHERE " + key + "=?");
}

std::string UpdateStatement(CDatabase::Dialect dialect, const std::string& table,
                            const std::vector<std::string>& columns, const std::string& key) {
    // The key's marker comes after those of the SET list, so the key is bound last, as parameter
    // columns.size() + 1. The column list must not be empty, or SET would have nothing to assign.
    std::string sql = "UPDATE " + table + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? "," : "") + columns[i] + "=?";
    sql += " WHERE " + key + "=?";
    return TranslateSql(dialect, sql);
}

std::string InsertStatement(CDatabase::Dialect dialect, const std::string& table,
                            const std::vector<std::string>& columns,
                            const std::string& generatedKey) {
    std::string sql = "INSERT INTO " + table;
    // An empty column list cannot be written as "() VALUES ()" in these dialects, so a row made
    // wholly of defaults needs its own form.
    if (columns.empty()) {
        sql += " DEFAULT VALUES";
    } else {
        std::string names;
        for (size_t i = 0; i < columns.size(); ++i) names += (i ? "," : "") + columns[i];
        sql += " (" + names + ") VALUES (" + Markers(columns.size()) + ")";
    }
    if (!generatedKey.empty()) {
        if (dialect == CDatabase::Dialect::PostgreSQL) sql += " RETURNING " + generatedKey;
        // NOCOUNT keeps the INSERT's row count from arriving as a result ahead of the key.
        // SCOPE_IDENTITY sees just its own scope, so it has to travel in the same batch as the
        // INSERT; the cast turns its numeric result into a 64-bit integer.
        if (dialect == CDatabase::Dialect::SqlServer)
            sql = "SET NOCOUNT ON; " + sql + "; SELECT CAST(SCOPE_IDENTITY() AS BIGINT)";
    }
    return TranslateSql(dialect, sql);
}

size_t MaxParameters(CDatabase::Dialect dialect) {
    switch (dialect) {
        case CDatabase::Dialect::SQLite:
            return 32766;
        case CDatabase::Dialect::PostgreSQL:
            // The server takes 65,535, but psqlODBC loses its place in the protocol when it
            // reads the description of more than about 7,400 parameters ("lost
            // synchronization with server", the connection unusable after it).
            return 6000;
        default:
            return 2098;
    }
}

std::string MultiInsertStatement(CDatabase::Dialect dialect, const std::string& table,
                                 const std::vector<std::string>& columns, size_t rows) {
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i) names += (i ? "," : "") + columns[i];
    const std::string row = '(' + Markers(columns.size()) + ')';
    std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES ";
    sql.reserve(sql.size() + rows * (row.size() + 1));
    // Every row repeats the same group of markers, so parameters go row by row, each in column
    // order: with columns A and B, row 2 starts at parameter 3.
    for (size_t r = 0; r < rows; ++r) {
        if (r) sql += ',';
        sql += row;
    }
    return TranslateSql(dialect, sql);
}

std::string KeyedUpdateStatement(CDatabase::Dialect dialect, const std::string& table,
                                 const std::vector<std::string>& columns, const std::string& key,
                                 const std::vector<std::string>& unchanged,
                                 const std::string& shared,
                                 const std::vector<std::vector<bool>>& rows) {
    std::string sql = "UPDATE " + table + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? "," : "") + columns[i] + "=?";
    sql += " WHERE " + key + " IN (" + Markers(rows.size()) + ')';
    // Shared checks are written once in this pass. Per-row ones are only noted, because they need
    // a CASE after all the shared conditions, and that order also fixes the order of the
    // parameters.
    bool perRow = false;
    for (size_t i = 0; i < unchanged.size(); ++i) {
        if (shared.at(i) == kSharedValue)
            sql += " AND " + unchanged[i] + "=?";
        else if (shared.at(i) == kSharedNull)
            sql += " AND " + unchanged[i] + " IS NULL";
        else
            perRow = true;
    }
    // The IN list alone cannot tie a key to the values read for that key; the CASE does. With key
    // [Id], one per-row column [A] and NULL read in the second row it reads: CASE WHEN [Id]=? AND
    // [A]=? THEN 1 WHEN [Id]=? AND [A] IS NULL THEN 1 ELSE 0 END=1. A row whose column has changed
    // since falls to ELSE 0 and is not updated.
    if (perRow) {
        sql += " AND CASE";
        for (const std::vector<bool>& nulls : rows) {
            sql += " WHEN " + key + "=?";
            // The flags of a row are indexed by position in unchanged, shared columns included, so
            // a row must not list its per-row columns alone.
            for (size_t i = 0; i < unchanged.size(); ++i)
                if (shared[i] == kPerRow)
                    sql += " AND " + unchanged[i] + (nulls.at(i) ? " IS NULL" : "=?");
            sql += " THEN 1";
        }
        sql += " ELSE 0 END=1";
    }
    return TranslateSql(dialect, sql);
}

std::string MultiInsertKeysStatement(CDatabase::Dialect dialect, const std::string& table,
                                     const std::vector<std::string>& columns, size_t rows,
                                     const std::string& key) {
    std::string sql = MultiInsertStatement(dialect, table, columns, rows);
    // The INSERT is already translated at this point, so only the added clause is.
    if (dialect == CDatabase::Dialect::PostgreSQL)
        return sql + TranslateSql(dialect, " RETURNING " + key);
    if (dialect != CDatabase::Dialect::SqlServer) return sql;
    // SQL Server names the output between the column list and VALUES (its text is not
    // translated, so the head is as built).
    std::string head = "INSERT INTO " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) head += (i ? "," : "") + columns[i];
    head += ')';
    // Splices by length: head must equal the start of the text built by MultiInsertStatement,
    // character for character. "INSERT INTO [T] ([A]) VALUES ..." is cut after the closing
    // parenthesis and becomes "INSERT INTO [T] ([A]) OUTPUT INSERTED.[Id] VALUES ...". A change to
    // the spacing there has to be made here too.
    return head + " OUTPUT INSERTED." + key + sql.substr(head.size());
}

std::string QueuedUpdateStatement(CDatabase::Dialect dialect, const std::string& table,
                                  const std::string& key, const std::vector<std::string>& columns,
                                  const std::string& setShape,
                                  const std::vector<std::string>& unchanged,
                                  const std::string& checkShape, size_t rows) {
    // One per-row entry in either shape is enough to switch the whole statement to the list form;
    // the keys then travel in the list and no IN is written.
    const bool list = setShape.find(kPerRow) != std::string::npos ||
                      checkShape.find(kPerRow) != std::string::npos;
    // In the list form [v] stands beside the table, so the key and the checked columns are
    // qualified. The SET targets stay bare, since PostgreSQL takes no table name there.
    const std::string target = list ? table + "." : std::string();
    // The list's columns: the key, then the per-row SET values, then the per-row checks.
    std::vector<std::string> typeOf = {key};
    std::string sql = "UPDATE " + table + " SET ";
    // The size of typeOf before a push is the zero-based position of the next list column, so a
    // name and its type stay in step. With setShape "rv" and checkShape "r", the first column is
    // set from [v].[column2], the second from '?', and the check compares with [v].[column3].
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? "," : "") + columns[i] + "=";
        if (setShape.at(i) == kPerRow) {
            sql += "[v]." + ValuesColumn(typeOf.size());
            typeOf.push_back(columns[i]);
        } else {
            sql += '?';
        }
    }
    // Checks are collected rather than appended, because the FROM part belongs between SET and
    // WHERE, and the list cannot be written until the per-row checks have added their types.
    std::vector<std::string> conditions;
    for (size_t k = 0; k < unchanged.size(); ++k) {
        const std::string column = target + unchanged[k];
        if (checkShape.at(k) == kSharedValue) {
            conditions.push_back(column + "=?");
        } else if (checkShape.at(k) == kSharedNull) {
            conditions.push_back(column + " IS NULL");
        } else {
            // The row's value may be NULL, and a plain "=" is never true for NULL, so such a row
            // would not be updated.
            conditions.push_back(
                NullSafeEqual(dialect, column, "[v]." + ValuesColumn(typeOf.size())));
            typeOf.push_back(unchanged[k]);
        }
    }
    std::string where;
    if (!list) {
        where = key + " IN (" + Markers(rows) + ')';
    }
    const std::string join = target + key + "=[v]." + ValuesColumn(0);
    if (list) {
        const std::string values = TypedValues(dialect, table, typeOf, rows, "[v]");
        // SQL Server names the target again in FROM and takes the key match in ON, which leaves
        // where empty when there are no checks. In the other form the target is not repeated,
        // since PostgreSQL would read that as a second, unrelated use of the table; the key match
        // then opens WHERE.
        if (dialect == CDatabase::Dialect::SqlServer) {
            sql += " FROM " + table + " JOIN " + values + " ON " + join;
        } else {
            sql += " FROM " + values;
            where = join;
        }
    }
    // where may already hold the IN list or the key match, or be empty, so the first check gets an
    // AND only in the first two cases.
    for (const std::string& c : conditions) where += (where.empty() ? "" : " AND ") + c;
    if (!where.empty()) sql += " WHERE " + where;
    return TranslateSql(dialect, sql);
}

namespace {

// The type of a list's ordinal and flag columns, for PostgreSQL's typed first row.
const char* const kOrdinalType = "CAST(NULL AS INTEGER)";

// One SELECT of a combined addition (CombinedInsertStatement), before translation.
std::string AddBranchSelect(CDatabase::Dialect dialect, const std::string& table,
                            const std::string& key, const std::vector<std::string>& columns,
                            const AddBranch& branch, const std::vector<std::string>& defaults) {
    const std::string list = branch.copy ? "[c]" : "[g]";
    // Both lists open with an integer, and a copy's list has the source key next. Per-row values
    // therefore begin at [column3] in a copy and at [column2] in a given row, while values for the
    // whole branch begin at [column2] of [w].
    std::vector<std::string> rowTypes = {kOrdinalType}, wideTypes = {kOrdinalType};
    if (branch.copy) rowTypes.push_back(key);
    std::string sql = "SELECT " + list + ".[column1] AS [o]";
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += ',';
        // List positions advance only for columns that use that list. A copy with from "svw" takes
        // its three columns from [s], [c].[column3] and [w].[column2].
        switch (branch.from.at(i)) {
            case kFromSource:
                sql += "[s]." + columns[i];
                break;
            case kFromRow:
                sql += list + '.' + ValuesColumn(rowTypes.size());
                rowTypes.push_back(columns[i]);
                break;
            case kFromStatement:
                sql += "[w]." + ValuesColumn(wideTypes.size());
                wideTypes.push_back(columns[i]);
                break;
            default:
                // Nothing is bound for a defaulted column: its default is part of the SQL text, in
                // parentheses so that an expression stays one operand. The subquery over no rows
                // yields NULL but keeps the column's type, which a bare NULL does not carry into
                // the UNION ALL.
                if (!defaults.at(i).empty())
                    sql += '(' + defaults[i] + ')';
                else if (dialect == CDatabase::Dialect::PostgreSQL)  // a NULL of the column's type
                    sql += "(SELECT " + columns[i] + " FROM " + table + " WHERE 1=0)";
                else
                    sql += "NULL";
        }
        // The outer SELECT picks columns by name from [u], so expressions and list columns need
        // the table's names as aliases.
        sql += " AS " + columns[i];
    }
    sql += " FROM " + TypedValues(dialect, table, rowTypes, branch.rows, list);
    // An inner join: a copy whose source row no longer exists produces no row, so fewer rows than
    // branch.rows can be added.
    if (branch.copy) sql += " JOIN " + table + " AS [s] ON [s]." + key + "=[c].[column2]";
    const bool wide = wideTypes.size() > 1;
    // A single row, so the cross join repeats its values for each row of the branch without
    // multiplying them. When no column uses it, [w] is left out and its leading integer takes no
    // parameter either.
    if (wide) sql += " CROSS JOIN " + TypedValues(dialect, table, wideTypes, 1, "[w]");
    // The typed first rows of PostgreSQL are all NULL: a join on the source key drops the
    // copies' one, the ordinal and the flag the others.
    std::vector<std::string> conditions;
    if (!branch.copy) conditions.push_back("[g].[column1] IS NOT NULL");
    if (wide) conditions.push_back("[w].[column1] IS NOT NULL");
    for (size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
    return sql;
}

}  // namespace

std::string CombinedInsertStatement(CDatabase::Dialect dialect, const std::string& table,
                                    const std::string& key, const std::vector<std::string>& columns,
                                    const std::vector<AddBranch>& branches,
                                    const std::vector<std::string>& defaults) {
    std::string names, picked;
    for (size_t i = 0; i < columns.size(); ++i) {
        names += (i ? "," : "") + columns[i];
        picked += (i ? ",[u]." : "[u].") + columns[i];
    }
    // names and picked are built from the same list in the same order, because INSERT ... SELECT
    // matches columns by position.
    std::string sql = "INSERT INTO " + table + " (" + names + ") SELECT " + picked + " FROM (";
    for (size_t b = 0; b < branches.size(); ++b) {
        if (b) sql += " UNION ALL ";
        sql += AddBranchSelect(dialect, table, key, columns, branches[b], defaults);
    }
    // Ordinals run across branches, so the sort can interleave them: a branch with ordinals 1 and
    // 3 and another with 2 are inserted as 1, 2, 3. The ordinal is sorted on but not inserted.
    sql += ") AS [u] ORDER BY [u].[o]";
    return TranslateSql(dialect, sql);
}

// last_insert_rowid() belongs to the connection and changes with its next INSERT, so it must be
// asked on the same connection before another one runs. After an INSERT of several rows it gives
// the last key: for three rows and the answer 42, the keys are 40 to 42.
std::string LastKeyQuery(CDatabase::Dialect dialect) {
    return dialect == CDatabase::Dialect::SQLite ? "SELECT last_insert_rowid()" : "";
}

// Frees the kept texts, so references handed out by ByKey, Write or Set must not be used
// afterwards.
void RecordTexts::Reset() {
    dialect_.reset();
    for (auto& h : head_) h.reset();
    for (auto& b : byKey_) b.reset();
    writes_.clear();
    sets_.clear();
}

void RecordTexts::Use(CDatabase::Dialect dialect) {
    // An unset dialect_ compares unequal to any dialect, so the first use passes through Reset as
    // well. The ids below do not hold the dialect, so this must run before each lookup.
    if (dialect_ == dialect) return;
    Reset();
    dialect_ = dialect;
}

Statement RecordTexts::Select(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                              const std::string& table, const std::string& filter,
                              const std::string& sort, bool lock) {
    Use(dialect);
    // The lock flag serves as index 0 or 1, because on SQL Server the hints are inside the head
    // itself.
    auto& head = head_[lock];
    if (!head) head = SelectHead(dialect, fields, table, lock);
    return FinishSelect(dialect, *head, filter, sort, lock);
}

const std::string& RecordTexts::ByKey(CDatabase::Dialect dialect, const std::vector<Field>& fields,
                                      const std::string& table, bool lock) {
    Use(dialect);
    auto& text = byKey_[lock];
    if (!text) text = SelectByKey(dialect, fields, table, lock);
    return *text;
}

const std::string& RecordTexts::Write(CDatabase::Dialect dialect, char kind, const std::string& key,
                                      const std::vector<std::string>& columns,
                                      std::string (*build)(CDatabase::Dialect, const std::string&,
                                                           const std::vector<std::string>&,
                                                           const std::string&),
                                      const std::string& table) {
    Use(dialect);
    // The id is kept as separate elements, not one joined string, so names cannot run together. An
    // update of [A] and [B] by [Id] is found under {"U", "[Id]", "[A]", "[B]"}.
    std::vector<std::string> id;
    id.reserve(columns.size() + 2);
    id.emplace_back(1, kind);
    id.push_back(key);
    id.insert(id.end(), columns.begin(), columns.end());
    auto it = writes_.find(id);
    if (it != writes_.end()) return it->second;
    // The whole map is emptied when a 33rd text is needed. Map entries stay in place while others
    // are added, so a returned reference holds until such a clearing, a Reset or a change of
    // dialect; use it before asking for another text.
    if (writes_.size() >= kMaxWrites) writes_.clear();
    // build reads columns and key, not id, so moving id within the same call does not disturb it.
    return writes_.emplace(std::move(id), build(dialect, table, columns, key)).first->second;
}

const std::string& RecordTexts::Update(CDatabase::Dialect dialect, const std::string& table,
                                       const std::vector<std::string>& columns,
                                       const std::string& key) {
    return Write(dialect, 'U', key, columns, UpdateStatement, table);
}

const std::string& RecordTexts::MultiInsert(CDatabase::Dialect dialect, const std::string& table,
                                            const std::vector<std::string>& columns, size_t rows) {
    Use(dialect);
    // The row count shapes the text, so batches of 10 and of 5 rows are kept as two entries.
    std::vector<std::string> id = {"M", std::to_string(rows)};
    id.insert(id.end(), columns.begin(), columns.end());
    return Set(std::move(id), [&] { return MultiInsertStatement(dialect, table, columns, rows); });
}

const std::string& RecordTexts::KeyedUpdate(CDatabase::Dialect dialect, const std::string& table,
                                            const std::vector<std::string>& columns,
                                            const std::string& key,
                                            const std::vector<std::string>& unchanged,
                                            const std::string& shared,
                                            const std::vector<std::vector<bool>>& rows) {
    Use(dialect);
    // The shape: key, columns, re-checked columns, and which values read were NULL.
    std::string nulls;
    nulls.reserve(rows.size() * (unchanged.size() + 1));
    // Writes the NULL pattern as text, one letter per flag and ';' after each row: rows {false,
    // true} and {false, false} give "vn;vv;". The pattern decides between a marker and IS NULL, so
    // a text kept for another pattern would expect a different number of parameters.
    for (const std::vector<bool>& row : rows) {
        for (bool isNull : row) nulls += isNull ? 'n' : 'v';
        nulls += ';';
    }
    std::vector<std::string> id = {"K", key, std::to_string(rows.size()), shared, nulls};
    id.insert(id.end(), columns.begin(), columns.end());
    id.emplace_back("|");
    id.insert(id.end(), unchanged.begin(), unchanged.end());
    // The lambda captures by reference, which holds because Set runs it, if at all, before
    // returning.
    return Set(std::move(id), [&] {
        return KeyedUpdateStatement(dialect, table, columns, key, unchanged, shared, rows);
    });
}

const std::string& RecordTexts::MultiInsertKeys(CDatabase::Dialect dialect,
                                                const std::string& table,
                                                const std::vector<std::string>& columns,
                                                size_t rows, const std::string& key) {
    Use(dialect);
    // The kind "R" keeps these apart from MultiInsert's "M", as the text for the same columns and
    // rows may also return keys.
    std::vector<std::string> id = {"R", key, std::to_string(rows)};
    id.insert(id.end(), columns.begin(), columns.end());
    return Set(std::move(id),
               [&] { return MultiInsertKeysStatement(dialect, table, columns, rows, key); });
}

const std::string& RecordTexts::QueuedUpdate(CDatabase::Dialect dialect, const std::string& table,
                                             const std::string& key,
                                             const std::vector<std::string>& columns,
                                             const std::string& setShape,
                                             const std::vector<std::string>& unchanged,
                                             const std::string& checkShape, size_t rows) {
    Use(dialect);
    // Both shapes belong to the id: setShape "rv" and "vr" over the same columns give different
    // texts and parameter orders.
    std::vector<std::string> id = {"Q", key, std::to_string(rows), setShape, checkShape};
    id.insert(id.end(), columns.begin(), columns.end());
    id.emplace_back("|");
    id.insert(id.end(), unchanged.begin(), unchanged.end());
    return Set(std::move(id), [&] {
        return QueuedUpdateStatement(dialect, table, key, columns, setShape, unchanged, checkShape,
                                     rows);
    });
}

const std::string& RecordTexts::CombinedInsert(CDatabase::Dialect dialect, const std::string& table,
                                               const std::string& key,
                                               const std::vector<std::string>& columns,
                                               const std::vector<AddBranch>& branches,
                                               const std::vector<std::string>& defaults) {
    Use(dialect);
    // The shape: key, columns, each branch's kind, rows and sources, and the defaults spliced.
    std::vector<std::string> id = {"C", key};
    id.insert(id.end(), columns.begin(), columns.end());
    // Each branch becomes one element holding all that shapes its SELECT: three copies with from
    // "sv" give "c3:sv". The defaults follow because they are spliced into the text, so a changed
    // default needs a new one.
    for (const AddBranch& b : branches)
        id.push_back(std::string(b.copy ? "c" : "g") + std::to_string(b.rows) + ':' + b.from);
    id.emplace_back("|");
    id.insert(id.end(), defaults.begin(), defaults.end());
    return Set(std::move(id), [&] {
        return CombinedInsertStatement(dialect, table, key, columns, branches, defaults);
    });
}

const std::string& RecordTexts::Insert(CDatabase::Dialect dialect, const std::string& table,
                                       const std::vector<std::string>& columns,
                                       const std::string& generatedKey) {
    // The generated key takes the id's key slot, so an INSERT that returns its key and one that
    // does not, with an empty key, are kept apart.
    return Write(dialect, 'I', generatedKey, columns, InsertStatement, table);
}

}  // namespace kv::db
