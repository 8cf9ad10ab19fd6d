// Inside the db layer: the state of one record set (CRecordset::Impl), shared by the units that
// implement CRecordset (Recordset.cpp: reading, Edit and AddNew; RecordsetBulk.cpp,
// RecordsetCopies.cpp and RecordsetUpdates.cpp: the set-based writes).
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/DatabaseImpl.h"
#include "platform/db/Fetch.h"
#include "platform/db/Fields.h"
#include "platform/db/RecordSql.h"
#include "platform/db/Recordset.h"

namespace kv::db {

// Misuse of the layer (a call out of order) as the framework reports it: SQLSTATE HY010.
inline CDBException Misuse(const std::string& doing, const char* message) {
    return CDBException(doing, {{"HY010", 0, message}});
}

// How many rows one set-based statement may carry: perRow markers each and `fixed` besides,
// within the dialect's parameter limit and CRecordset::kMaxSetRows.
inline size_t RowsPerStatement(CDatabase::Dialect dialect, size_t fixed, size_t perRow) {
    const size_t limit = MaxParameters(dialect);
    const size_t fit = perRow == 0 || fixed >= limit ? 1 : (limit - fixed) / perRow;
    return std::clamp<size_t>(fit, 1, CRecordset::kMaxSetRows);
}

// How a column of the rows [first, end) goes into a set-based statement: kSharedValue when every
// row holds the same cell at(r) (kSharedNull when that cell is NULL and nulls count apart),
// else kPerRow.
template <typename CellAt>
char ShapeOf(size_t first, size_t end, CellAt at, bool sharedNull) {
    const Cell& head = at(first);
    for (size_t r = first + 1; r < end; ++r)
        if (!(at(r) == head)) return kPerRow;
    return sharedNull && head.null ? kSharedNull : kSharedValue;
}

// A prepared statement run once: the binder keeps the parameters alive until the lease
// (declared after it, so ended first) has closed the statement; the connection is occupied by
// this thread until both are gone (declared first, so ended last).
struct Run {
    kv::db::Occupancy inside;
    kv::db::ParamBinder binder;
    kv::db::StatementCache::Lease lease;
    SQLLEN rowCount = 0;
};

}  // namespace kv::db

struct CRecordset::Impl {
    explicit Impl(CRecordset& s) : self(s) {}

    CRecordset& self;
    std::unique_ptr<CDatabase> ownDb;  // when constructed without a connection
    bool open = false;
    unsigned type = snapshot;
    unsigned options = none;
    std::string freeSql;  // a whole SELECT text, or empty
    std::string table;    // the table expression
    std::vector<kv::db::Field> fields;
    std::vector<std::string> names;  // result column names
    std::vector<kv::db::Row> rows;
    bool executed = false;
    long pos = 0;
    bool bof = true, eof = true;
    long highWater = 0;
    enum class Mode { None, Edit, Add } mode = Mode::None;
    kv::db::Row aside;      // the members when Edit started, for Update and CancelUpdate
    kv::db::Row asRead;     // the row Edit started on, as read
    kv::db::Row beforeAdd;  // the members before AddNew, for CancelUpdate
    std::optional<long long> addedKey;  // the key of the last addition, for MoveLast
    bool addedSinceRun = false;
    kv::db::RecordTexts texts;  // of fields and table, until they change

    CDatabase::Impl& db() const { return self.m_pDatabase->impl(); }
    CDatabase::Dialect dialect() const { return self.m_pDatabase->GetDialect(); }
    bool bound() const { return !fields.empty(); }

    // Inside a transaction of its connection a dynaset locks the rows it reads.
    bool Locking() const {
        return type == dynaset && bound() && self.m_pDatabase->InTransaction() &&
               !(options & readOnly);
    }

    void RequireOpen(const char* doing) const {
        if (!open) throw kv::db::Misuse(doing, "the record set is not open");
    }

    kv::db::Run Execute(const std::string& sql, const std::vector<kv::db::Value>& params) {
        CDatabase::Impl& d = db();
        kv::db::Occupancy inside(d, "running a record set's statement");
        d.RequireOpen(sql.c_str());
        d.Touch();
        kv::db::Run run{std::move(inside), {}, Acquire(sql)};
        try {
            kv::db::StatementTransaction own(d);
            run.lease.PrepareBinding(params.size());
            run.binder.Bind(run.lease.get(), d.dbc.get(), params, sql,
                            d.dialect == CDatabase::Dialect::SQLite,
                            d.dialect == CDatabase::Dialect::PostgreSQL);
            SQLRETURN rc = SQL_ERROR;
            {
                kv::db::WatchedCall call(d, kv::db::WatchedCall::Kind::Statement, run.lease.get(),
                                         sql);
                rc = KV_ODBC(run.lease.target(), sql, SQLExecute(run.lease.get()));
            }
            if (rc != SQL_NO_DATA)
                KV_ODBC(run.lease.target(), sql, SQLRowCount(run.lease.get(), &run.rowCount));
            own.Commit();
        } catch (...) {
            run.lease.Discard();
            d.NoteFailure();
            throw;
        }
        return run;
    }

    kv::db::StatementCache::Lease Acquire(const std::string& sql) {
        try {
            // A driver may ask the server to prepare (psqlODBC with server-side prepares).
            kv::db::WatchedCall call(db(), kv::db::WatchedCall::Kind::Statement, SQL_NULL_HSTMT,
                                     sql);
            return db().cache->Acquire(sql, db().StatementQueryTimeout());
        } catch (...) {
            db().NoteFailure();
            throw;
        }
    }

    std::vector<kv::db::Column> Columns() const {
        std::vector<kv::db::Column> cols;
        for (const auto& f : fields)
            cols.push_back({f.kind, f.kind == CFieldExchange::Kind::Text ? f.maxLength : 0});
        return cols;
    }

    void Fetch(kv::db::Run& run, std::vector<kv::db::Row>& into) {
        try {
            // psqlODBC has the rows already, unless the data source sets UseDeclareFetch.
            kv::db::WatchedCall call(db(), kv::db::WatchedCall::Kind::Statement, run.lease.get(),
                                     run.lease.sql());
            kv::db::FetchAll(run.lease.target(), Columns(), bound() ? nullptr : &names, into,
                             run.lease.sql());
        } catch (...) {
            run.lease.Discard();
            db().NoteFailure();
            throw;
        }
    }

    // Runs the set's statement and positions on its first row.
    void Query() {
        kv::db::Statement st =
            freeSql.empty()
                ? texts.Select(dialect(), fields, table, self.m_strFilter, self.m_strSort,
                               Locking())
                : kv::db::FreeStatement(dialect(), freeSql, self.m_strFilter, self.m_strSort);
        kv::db::Run run = Execute(st.sql, st.params);
        Fetch(run, rows);
        executed = true;
        addedSinceRun = false;
        addedKey.reset();
        highWater = rows.empty() ? 0 : 1;
        GoTo(0);
    }

    void EnsureExecuted() {
        if (!executed) Query();
    }

    void GoTo(long index) {
        mode = Mode::None;
        if (rows.empty()) {
            pos = 0;
            bof = eof = true;
            return;
        }
        pos = index;
        bof = eof = false;
        highWater = std::max(highWater, pos + 1);
        for (size_t i = 0; i < fields.size(); ++i) kv::db::WriteMember(fields[i], rows[pos][i]);
        kv::db::ClearMarks(fields);
    }

    bool HasCurrent() const {
        return executed && !bof && !eof && pos >= 0 && pos < static_cast<long>(rows.size());
    }

    kv::db::Row Members() const {
        kv::db::Row r;
        r.reserve(fields.size());
        for (const auto& f : fields) r.push_back(kv::db::ReadMember(f));
        return r;
    }

    void RequireWritable(const char* doing) const {
        RequireOpen(doing);
        if (!bound()) throw kv::db::Misuse(doing, "a free query cannot be written");
        if (options & readOnly) throw kv::db::Misuse(doing, "the record set is read-only");
        if (!kv::db::IsSingleTable(table))
            throw kv::db::Misuse(doing, "a record set over several tables cannot be written");
        if (self.m_pDatabase->impl().readOnly)
            throw kv::db::Misuse(doing, "the connection is read-only");
    }

    // The fields an Update after Edit or AddNew writes (kv::db::FieldsToWrite); never the key
    // the database numbers.
    // The position of the bound field a column name (bracketed or bare) names; 42S22 when
    // none does.
    size_t BoundField(const std::string& column, const char* doing) const {
        const auto it = std::find(names.begin(), names.end(), kv::db::BareName(column));
        if (it == names.end())
            throw CDBException(std::string(doing) + ": " + column,
                               {{"42S22", 0, "no such bound column"}});
        return static_cast<size_t>(it - names.begin());
    }

    std::vector<size_t> WrittenFields() const {
        const kv::db::EditStart start{aside, asRead};
        return kv::db::FieldsToWrite(fields, self.HasGeneratedKey(),
                                     mode == Mode::Add ? nullptr : &start);
    }

    // Rows kept by QueueNew: the fields written and the values.
    struct Queued {
        std::vector<size_t> written;
        kv::db::Row values;
        // Rows kept by QueueCopy: the source row's key, and the fields taken from it.
        std::optional<long long> source;
        std::vector<size_t> fromSource;
    };
    std::vector<Queued> queue;

    // The kept rows from `first` (before `end`) that one multi-row INSERT adds (consecutive rows
    // writing the same fields, as many as the dialect's limits allow): where the run ends, the
    // columns, and the values row after row.
    struct InsertRun {
        size_t end;
        std::vector<std::string> columns;
        std::vector<kv::db::Value> params;
    };
    InsertRun NextInsertRun(const std::vector<Queued>& kept, size_t first, size_t end) const;

    // Rows kept by QueueRowUpdate and QueueKeyUpdate: the key, the fields to write and the
    // members then; the row as read for a row kept by QueueRowUpdate.
    struct QueuedUpdate {
        kv::db::Cell key;
        std::vector<size_t> written;
        kv::db::Row values;
        std::optional<kv::db::Row> asRead;
    };
    std::vector<QueuedUpdate> updates;
    // The default expressions of the bound fields' columns (ColumnDefaults.h), of `first`.
    std::optional<std::pair<std::string, std::vector<std::string>>> columnDefaults;

    // Adds queue[first, end), copies and given rows of any field sets, in combined INSERT ...
    // SELECT statements (RecordsetCopies.cpp); the rows the database reports added.
    long AddCombined(const std::vector<Queued>& queue, size_t first, size_t end);

    bool WriteEdit(const std::vector<size_t>& written, const kv::db::Row& now);
    bool WriteAdd(const std::vector<size_t>& written, kv::db::Row& now);
    void ReadBackAdded();
};
