// Inside the db layer: the state of one CDatabase, shared with its record sets.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/DecimalColumns.h"
#include "platform/db/Odbc.h"
#include "platform/db/StatementCache.h"

struct CDatabase::Impl {
    kv::db::EnvHandle env;
    kv::db::DbcHandle dbc;
    bool connected = false;
    bool readOnly = false;
    int loginTimeout = 0;
    int queryTimeout = 0;
    Dialect dialect = Dialect::Other;
    std::string dbmsName;
    bool inTransaction = false;
    // A statement failed inside the open transaction: committing it would keep a part of its
    // writes (the drivers roll back only the statement, or the whole transaction behind our
    // back), so CommitTrans refuses and the caller rolls back.
    bool failedInTransaction = false;
    std::unique_ptr<kv::db::StatementCache> cache;
    std::vector<DiagnosticRecord> lastFailure;
    long executions = 0;  // statements executed, for ExecuteCount
    // What the last successful OpenEx was given, for Reopen (asked for the connection string
    // each time; it may keep one with its password: never trace).
    ConnectSource openedWith;
    unsigned openOptions = 0;

    // The catalog's decimal digits of the tables read so far (DecimalColumns.h), by table.
    std::map<std::string, std::map<std::string, kv::db::DecimalDigits>> declaredDigits;

    kv::db::Target target() const { return kv::db::DbcTarget(dbc.get()); }
    // Throws CDBException (08003) when the connection is not open.
    void RequireOpen(const char* doing) const;
    void NoteFailure() {
        if (inTransaction) failedInTransaction = true;
    }
    // Runs one statement directly (not prepared, not kept); the text as given.
    void ExecDirect(const std::string& sql);
    // Transaction control that reports failure by result, keeping the records in lastFailure.
    bool Try(const char* doing, const std::function<void()>& step);
};

namespace kv::db {
// The state of a connection, for the layer's units outside CDatabase and CRecordset.
struct DatabaseImplAccess {
    static CDatabase::Impl& Of(CDatabase& db) { return db.impl(); }
};
}  // namespace kv::db
