// Inside the db layer: the state of one CDatabase, shared with its record sets.
#pragma once

#include <chrono>
#include <exception>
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
    // A failure here told of a lost session: PrepareForOperation reopens.
    bool markedLost = false;
    // One on the partner did: PrepareForOperation checks this one with a round trip (a restart
    // or a failover ends both sessions, a terminated session only one).
    bool suspect = false;
    Impl* partner = nullptr;  // the connection losses are shared with (ShareLossWith)
    std::chrono::steady_clock::time_point lastUsed{};
    long transactionStatements = 0;  // for TransactionStatements

    void MarkLost() {
        markedLost = true;
        if (partner) partner->suspect = true;
    }
    // A statement is about to run.
    void Touch() {
        ++executions;
        if (inTransaction) ++transactionStatements;
        lastUsed = std::chrono::steady_clock::now();
    }
    // The query timeout given to the driver's statements: none on PostgreSQL, where psqlODBC
    // would set statement_timeout for the session (a pooler's server connection would keep it);
    // there the read transaction carries it.
    int StatementQueryTimeout() const { return dialect == Dialect::PostgreSQL ? 0 : queryTimeout; }

    // The catalog's decimal digits of the tables read so far (DecimalColumns.h), by table.
    std::map<std::string, std::map<std::string, kv::db::DecimalDigits>> declaredDigits;

    kv::db::Target target() const { return kv::db::DbcTarget(dbc.get()); }
    // Throws CDBException (08003) when the connection is not open.
    void RequireOpen(const char* doing) const;
    // Called from the handler of a failed statement's exception: a failure inside the
    // transaction spoils it, and one that tells of a lost session marks the connection lost.
    void NoteFailure() {
        if (inTransaction) failedInTransaction = true;
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const CDBException& e) {
                NoteLoss(e);
            } catch (...) {
            }
        }
    }
    void NoteLoss(const CDBException& e) {
        const auto category = e.GetCategory();
        if (category == CDBException::Category::ConnectionLost ||
            category == CDBException::Category::TransactionUnknown)
            MarkLost();
    }
    // Runs one statement directly (not prepared, not kept); the text as given.
    void ExecDirect(const std::string& sql);
    // The first statement of a PostgreSQL transaction: the lock limit and the statement limit
    // (a write transaction) or the query timeout (any other), for this transaction only.
    std::string LimitsStatement(bool write) const;
    bool inStatementTransaction = false;  // a StatementTransaction is open
    // Transaction control that reports failure by result, keeping the records in lastFailure.
    bool Try(const char* doing, const std::function<void()>& step);
};

namespace kv::db {

// A statement that runs outside a transaction on PostgreSQL runs in a transaction of its own,
// begun with the limits (Impl::LimitsStatement) and committed as soon as it has run: so no
// statement waits for locks or a slow server without end, although nothing is set for the
// session. (psqlODBC has the whole result by then: it reads it without a cursor.) Elsewhere, and
// inside a transaction, it does nothing.
// Errors: the constructor and Commit throw CDBException; the destructor rolls back what was not
// committed and never throws.
class StatementTransaction {
  public:
    explicit StatementTransaction(CDatabase::Impl& d);
    ~StatementTransaction();
    StatementTransaction(const StatementTransaction&) = delete;
    StatementTransaction& operator=(const StatementTransaction&) = delete;
    void Commit();

  private:
    void End(SQLSMALLINT how) noexcept;
    CDatabase::Impl& d_;
    bool open_ = false;
};

// The state of a connection, for the layer's units outside CDatabase and CRecordset.
struct DatabaseImplAccess {
    static CDatabase::Impl& Of(CDatabase& db) { return db.impl(); }
};
}  // namespace kv::db
