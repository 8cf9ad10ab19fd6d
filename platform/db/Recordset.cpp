/*
 * Keeps a query's result in memory as whole rows plus a position, and copies between the current
 * row and the members a derived class binds. Open collects the bindings through DoFieldExchange
 * and either runs the statement or, for a dynaset, leaves it until a call needs rows. Edit and
 * AddNew save the members and set a mode, which Update turns into an UPDATE or INSERT and which
 * CancelUpdate undoes. An added row is not put among the rows by Update; addedKey and
 * addedSinceRun tell MoveLast whether to fetch that row alone or run the statement again.
 */
#include "platform/db/Recordset.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/db/RecordsetImpl.h"
#include "platform/text/Trace.h"

using kv::db::Cell;
using kv::db::Field;
using kv::db::Misuse;
using kv::db::Row;
using kv::db::Run;
using kv::db::Value;

namespace {

// The four-iterator form of std::equal returns false for different lengths, so neither string is
// read past its end. The casts matter because std::tolower is undefined for a negative char.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lx = static_cast<unsigned char>(x), ly = static_cast<unsigned char>(y);
        return std::tolower(lx) == std::tolower(ly);
    });
}

// A whole query rather than a table expression: SELECT, or WITH for a common table expression.
bool IsQueryText(const char* sql) {
    std::string s(sql);
    // Leading parentheses are skipped along with blanks, so "(SELECT ..." counts as a query.
    size_t i = s.find_first_not_of(" \t\r\n(");
    if (i == std::string::npos) return false;
    auto startsWith = [&](const char* word) {
        const size_t n = std::char_traits<char>::length(word);
        // The character after the word must not be a letter or digit: "SELECT*" is a query, while
        // a table called "Selections" has an "i" after its first six letters and stays a table
        // name.
        return s.size() - i >= n && EqualNoCase(s.substr(i, n), word) &&
               (s.size() - i == n || !std::isalnum(static_cast<unsigned char>(s[i + n])));
    };
    return startsWith("select") || startsWith("with");
}

}  // namespace

bool CRecordset::Impl::WriteEdit(const std::vector<size_t>& written, const Row& now) {
    const std::string key = kv::db::ColumnOf(fields[0].name);
    // The key comes from the values Edit set aside, not from the members now, so the row being
    // edited is still the one addressed if the caller has assigned the key member.
    const Value keyValue = kv::db::ToParam(fields[0].kind, aside[0]);
    std::vector<std::string> columns;
    std::vector<Value> params;
    for (size_t i : written) {
        columns.push_back(kv::db::ColumnOf(fields[i].name));
        params.push_back(kv::db::WriteParam(fields[i], now[i]));
    }
    // Parameters bind by position: the SET values come first in field order, and the key of the
    // WHERE clause must be last.
    params.push_back(keyValue);
    if (columns.empty()) {
        // Nothing to write: the update succeeds when the row is still there.
        Run run = Execute(kv::db::ExistsByKey(dialect(), table, key), {keyValue});
        std::vector<Row> found;
        kv::db::FetchAll(run.lease.target(), {{CFieldExchange::Kind::Long, 0}}, nullptr, found,
                         run.lease.sql());
        return !found.empty();
    }
    Run run = Execute(texts.Update(dialect(), table, columns, key), params);
    if (run.rowCount > 1)
        kv::trace::Printf("db: an update by key changed %ld rows of %s\n",
                          static_cast<long>(run.rowCount), table.c_str());
    // More than one changed row is only traced above and still counts as success; zero means the
    // key matched no row that changed.
    return run.rowCount >= 1;
}

bool CRecordset::Impl::WriteAdd(const std::vector<size_t>& written, Row& now) {
    const bool generated = self.HasGeneratedKey();
    const std::string key = generated ? kv::db::ColumnOf(fields[0].name) : std::string();
    std::vector<std::string> columns;
    std::vector<Value> params;
    for (size_t i : written) {
        columns.push_back(kv::db::ColumnOf(fields[i].name));
        params.push_back(kv::db::WriteParam(fields[i], now[i]));
    }
    Run run = Execute(texts.Insert(dialect(), table, columns, key), params);
    // Set before the key is looked up, so that MoveLast runs the statement again if the key stays
    // unknown. The reset below drops the key of an earlier addition, which would otherwise send
    // MoveLast to the wrong row.
    addedSinceRun = true;
    addedKey.reset();
    if (!generated) return run.rowCount >= 1;

    long long newKey = 0;
    bool haveKey = false;
    const std::string last = kv::db::LastKeyQuery(dialect());
    if (!last.empty()) {
        // On the same connection, right after the INSERT: no other connection's addition
        // can be seen here.
        Run ask = Execute(last, {});
        haveKey = run.rowCount >= 1 && kv::db::FetchKey(ask.lease.target(), newKey, last);
    } else if (dialect() == CDatabase::Dialect::PostgreSQL ||
               dialect() == CDatabase::Dialect::SqlServer) {
        // Here the INSERT's own result carries the key, so it is read from the lease of that run
        // and not by a second query.
        haveKey = kv::db::FetchKey(run.lease.target(), newKey, run.lease.sql());
    } else {
        return run.rowCount >= 1;  // no way to learn the key: MoveLast runs the statement again
    }
    if (!haveKey) return false;
    addedKey = newKey;
    // The new key goes into the bound member as well, so the caller can read it as soon as Update
    // returns.
    now[0].integer = newKey;
    now[0].null = false;
    kv::db::WriteMember(fields[0], now[0]);
    return true;
}

void CRecordset::Impl::ReadBackAdded() {
    const bool lock = Locking();
    Run run = Execute(texts.ByKey(dialect(), fields, table, lock), {Value::Int(*addedKey)});
    std::vector<Row> found;
    Fetch(run, found);
    addedKey.reset();
    addedSinceRun = false;
    // When the set's own statement has not run, the added row becomes the whole result, and
    // marking it executed keeps later moves from reading the table. Otherwise the row goes after
    // those already read: with 3 rows, it lands at index 3 and the count becomes 4.
    if (!executed) {
        rows.clear();
        executed = true;
    }
    rows.insert(rows.end(), found.begin(), found.end());
    GoTo(static_cast<long>(rows.size()) - 1);
    highWater = std::max<long>(highWater, static_cast<long>(rows.size()));
}

CRecordset::CRecordset(CDatabase* db) : m_pDatabase(db), impl_(std::make_unique<Impl>(*this)) {}

CRecordset::~CRecordset() {
    Close();
}

std::string CRecordset::GetDefaultConnect() {
    return "ODBC;DSN=vantordb";
}
std::string CRecordset::GetDefaultSQL() {
    return "";
}
void CRecordset::DoFieldExchange(CFieldExchange*) {}

bool CRecordset::Open(unsigned openType, const char* sql, unsigned options) {
    // Reopening starts from an empty state; the column names appended further down rely on Close
    // having cleared the old ones.
    Close();
    Impl& d = *impl_;
    if (!m_pDatabase) {
        // With no connection given, the set opens and owns one. Close leaves it in place, so a
        // later Open uses it again.
        d.ownDb = std::make_unique<CDatabase>();
        d.ownDb->OpenEx(GetDefaultConnect());
        m_pDatabase = d.ownDb.get();
    }
    m_pDatabase->impl().RequireOpen("opening a record set");
    d.type = openType == AFX_DB_USE_DEFAULT_TYPE ? m_nDefaultType : openType;
    // Rows are read whole in any case, so a forward-only set is handled as a snapshot and can also
    // move backwards.
    if (d.type == forwardOnly) d.type = snapshot;
    d.options = options;

    kv::db::CollectFields collect;
    CFieldExchange fx(collect);
    DoFieldExchange(&fx);
    d.fields = std::move(collect.fields);
    d.texts.Reset();
    d.freeSql.clear();
    d.table = GetDefaultSQL();
    if (sql && IsQueryText(sql)) {
        // A free query, or a record class's own SELECT whose columns follow its binding.
        d.freeSql = sql;
    } else if (sql && *sql) {
        // Text that is not a query replaces GetDefaultSQL's table expression for this opening;
        // null or empty text leaves the default.
        d.table = sql;
    }
    if (d.freeSql.empty() && (d.fields.empty() || d.table.empty()))
        throw Misuse("opening a record set",
                     "no statement: neither SELECT text nor bound columns and table");
    if (m_nFields != 0 && m_nFields != static_cast<int>(d.fields.size()))
        kv::trace::Printf("db: %s binds %zu columns, m_nFields says %d\n", d.table.c_str(),
                          d.fields.size(), m_nFields);
    for (const auto& f : d.fields) d.names.push_back(kv::db::BareName(f.name));
    d.open = true;
    try {
        // A dynaset waits until a row is needed: opened only to add rows, it never reads or
        // locks the table.
        if (d.type != dynaset) d.Query();
    } catch (...) {
        // The set was marked open before the query ran, so a failed query has to close it again
        // before the error goes on to the caller.
        Close();
        throw;
    }
    return true;
}

bool CRecordset::Requery() {
    Impl& d = *impl_;
    d.RequireOpen("re-running a record set");
    // Clearing this flag is what makes a dynaset run its statement at the next call that needs
    // rows. The statement texts are kept, unlike in Close, so prepared statements can be reused.
    d.executed = false;
    d.rows.clear();
    d.mode = Impl::Mode::None;
    d.addedKey.reset();
    d.highWater = 0;
    d.bof = d.eof = true;
    if (d.type != dynaset) d.Query();
    return true;
}

void CRecordset::Close() {
    Impl& d = *impl_;
    d.open = false;
    d.executed = false;
    d.rows.clear();
    d.fields.clear();
    d.texts.Reset();
    d.queue.clear();
    d.names.clear();
    d.mode = Impl::Mode::None;
    d.addedKey.reset();
    d.addedSinceRun = false;
    d.highWater = 0;
    d.bof = d.eof = true;
}

bool CRecordset::IsOpen() const {
    return impl_->open;
}

long CRecordset::GetRecordCount() {
    impl_->RequireOpen("counting rows");
    impl_->EnsureExecuted();
    return impl_->highWater;
}

bool CRecordset::IsEOF() {
    impl_->RequireOpen("testing for the end");
    impl_->EnsureExecuted();
    return impl_->eof;
}

bool CRecordset::IsBOF() {
    impl_->RequireOpen("testing for the beginning");
    impl_->EnsureExecuted();
    return impl_->bof;
}

void CRecordset::MoveFirst() {
    impl_->RequireOpen("moving to the first row");
    impl_->EnsureExecuted();
    impl_->GoTo(0);
}

void CRecordset::MoveNext() {
    Impl& d = *impl_;
    d.RequireOpen("moving to the next row");
    d.EnsureExecuted();
    // The end is tested before the beginning: when both flags are set, as they are before any row
    // is positioned, the call returns without trying to go to row 0.
    if (d.eof) return;
    if (d.bof) {
        d.GoTo(0);
        return;
    }
    // On the last of 3 rows, 2 + 1 reaches the size, so the position becomes 3, one past the end.
    // No member is written on this path, so the bound members keep the values they had.
    if (d.pos + 1 >= static_cast<long>(d.rows.size())) {
        d.mode = Impl::Mode::None;
        d.pos = static_cast<long>(d.rows.size());
        d.eof = true;
        return;
    }
    d.GoTo(d.pos + 1);
}

void CRecordset::MovePrev() {
    Impl& d = *impl_;
    d.RequireOpen("moving to the previous row");
    d.EnsureExecuted();
    if (d.bof) return;
    if (d.eof) {
        d.GoTo(static_cast<long>(d.rows.size()) - 1);
        return;
    }
    if (d.pos == 0) {
        d.mode = Impl::Mode::None;
        d.pos = -1;
        d.bof = true;
        return;
    }
    d.GoTo(d.pos - 1);
}

void CRecordset::MoveLast() {
    Impl& d = *impl_;
    d.RequireOpen("moving to the last row");
    // A known key is tried first, because reading one row by key avoids running the whole
    // statement again.
    if (d.addedKey) {
        d.ReadBackAdded();
        return;
    }
    // Rows added since the statement ran are not among the rows read: run it again.
    if (d.addedSinceRun || !d.executed) d.Query();
    if (d.rows.empty()) return;
    d.GoTo(static_cast<long>(d.rows.size()) - 1);
    d.highWater = static_cast<long>(d.rows.size());
}

void CRecordset::GetFieldValue(const char* name, std::string& value) {
    Impl& d = *impl_;
    d.RequireOpen("reading a field");
    d.EnsureExecuted();
    const std::string wanted = name ? kv::db::BareName(name) : std::string();
    // The first matching column wins, so a later column of the same name can be reached only by
    // position.
    for (size_t i = 0; i < d.names.size(); ++i) {
        if (EqualNoCase(d.names[i], wanted)) {
            GetFieldValue(static_cast<short>(i), value);
            return;
        }
    }
    throw CDBException("reading the field " + wanted,
                       {{"42S22", 0, "no such column in the result"}});
}

void CRecordset::GetFieldValue(short index, std::string& value) {
    Impl& d = *impl_;
    d.RequireOpen("reading a field");
    d.EnsureExecuted();
    if (!d.HasCurrent()) throw Misuse("reading a field", "there is no current row");
    const Row& row = d.rows[d.pos];
    if (index < 0 || static_cast<size_t>(index) >= row.size())
        throw CDBException("reading field " + std::to_string(index),
                           {{"07009", 0, "no such column position"}});
    // A free query has no bindings to give a column's kind, so its cells are converted as text.
    const auto kind = d.bound() ? d.fields[index].kind : CFieldExchange::Kind::Text;
    value = kv::db::CellText(kind, row[index]);
}

void CRecordset::AddNew() {
    Impl& d = *impl_;
    d.RequireWritable("adding a row");
    // Saved before the defaults overwrite the members, so that CancelUpdate can bring the old
    // values back. The statement is not run here, so adding does not read the table.
    d.beforeAdd = d.Members();
    for (const auto& f : d.fields) kv::db::WriteMember(f, kv::db::DefaultCell(f.kind));
    // The marks are cleared after the defaults are in place, so only what the caller assigns from
    // here on counts as assigned.
    kv::db::ClearMarks(d.fields);
    d.mode = Impl::Mode::Add;
}

void CRecordset::Edit() {
    Impl& d = *impl_;
    d.RequireWritable("editing a row");
    if (d.options & appendOnly) throw Misuse("editing a row", "the record set only adds rows");
    d.EnsureExecuted();
    if (!d.HasCurrent()) throw Misuse("editing a row", "there is no current row");
    // Two copies are kept: the members' values, which supply the key for the UPDATE and are
    // restored by CancelUpdate, and the row as it was read.
    d.aside = d.Members();
    d.asRead = d.rows[d.pos];
    kv::db::ClearMarks(d.fields);
    d.mode = Impl::Mode::Edit;
}

bool CRecordset::Update() {
    Impl& d = *impl_;
    d.RequireWritable("updating a row");
    if (d.mode == Impl::Mode::None) throw Misuse("updating a row", "Update without Edit or AddNew");
    const bool adding = d.mode == Impl::Mode::Add;
    const std::vector<size_t> written = d.WrittenFields();
    Row now = d.Members();
    bool ok = false;
    try {
        ok = adding ? d.WriteAdd(written, now) : d.WriteEdit(written, now);
    } catch (...) {
        // The mode is left as it was when a write throws, so CancelUpdate can still restore the
        // members.
        d.db().NoteFailure();
        throw;
    }
    // The mode ends even when no row was written, so after a false result another Update needs a
    // new Edit or AddNew first.
    d.mode = Impl::Mode::None;
    // The row keeps what was written; a column left alone keeps its value as read (NULL too).
    if (ok && !adding && d.HasCurrent())
        for (size_t i : written) d.rows[d.pos][i] = now[i];
    return ok;
}

void CRecordset::CancelUpdate() {
    Impl& d = *impl_;
    if (d.mode == Impl::Mode::None) return;
    const Row& restore = d.mode == Impl::Mode::Add ? d.beforeAdd : d.aside;
    d.mode = Impl::Mode::None;
    // Both sizes are checked, so a saved row shorter than the field list is not read past its end.
    for (size_t i = 0; i < d.fields.size() && i < restore.size(); ++i)
        kv::db::WriteMember(d.fields[i], restore[i]);
    kv::db::ClearMarks(d.fields);
}
