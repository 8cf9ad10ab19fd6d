// Inside the db layer: the state of one CDatabase, shared with its record sets.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/DecimalColumns.h"
#include "platform/db/Odbc.h"
#include "platform/db/ServerSocket.h"
#include "platform/db/StatementCache.h"

namespace kv::db {

// What a watcher on another thread sees of one connection and does to it (Database.h, "An
// operation watched from another thread"). Every member is guarded by `m`.
struct CallWatch {
    std::mutex m;
    std::condition_variable cancelEnded;
    // The call to the driver in flight (WatchedCall).
    bool inCall = false;
    SQLHSTMT statement = SQL_NULL_HSTMT;  // its statement, when it runs one
    bool locks = false;                   // it may wait for another workstation's locks
    bool committing = false;              // it is the COMMIT
    std::chrono::steady_clock::time_point since{};
    bool callInterrupted = false;  // cancelled or its socket shut down while it was in flight
    // The operation watched (StartWatch).
    bool cancelled = false;  // the cashier's Cancel: no statement starts, no commit
    bool expired = false;    // the deadline passed: no statement starts, no commit
    CDatabase::Interruption interruption = CDatabase::Interruption::None;
    bool checkingOutcome = false;
    std::chrono::steady_clock::time_point outcomeSince{};
    // A cancel request in the driver (SendCancel), and the sockets there were before it.
    bool cancelling = false;
    std::vector<SocketId> beforeCancel;
    // The connection's socket, when exactly one was found at the connect.
    std::optional<SocketId> socket;
    std::optional<sockaddr_storage> peer;  // the server it is connected to
    bool abandoned = false;                // its socket was shut down: the session is gone
    bool cancelOnSpare = false;            // SQLite: SQLCancel goes to `spare`, not the running one
    SQLHSTMT spare = SQL_NULL_HSTMT;
};

// The one thread inside a connection (Database.h): held across every use of the connection's
// handles by the layer's entry points; the thread that holds it may enter again. The
// constructor throws std::logic_error when another thread is inside.
class Occupancy {
  public:
    Occupancy(CDatabase::Impl& d, const char* doing);
    ~Occupancy();
    Occupancy(Occupancy&& other) noexcept : d_(std::exchange(other.d_, nullptr)) {}
    Occupancy(const Occupancy&) = delete;
    Occupancy& operator=(const Occupancy&) = delete;
    Occupancy& operator=(Occupancy&&) = delete;

  private:
    CDatabase::Impl* d_;
};

// One call to the driver that may wait for the server, seen by the watcher while it lasts. A
// statement, the commit and a connect are refused at the start (CDBException: HY008,
// Category::Cancelled after a Cancel; Category::NotAnswering after the deadline) once the
// watched operation was cancelled or has expired; the commit also once it cannot be told
// apart from the Cancel that came first. The destructor waits for a cancel request in the
// driver (its statement must not be freed under it).
class WatchedCall {
  public:
    enum class Kind { Statement, Commit, EndTransaction, Connect };
    WatchedCall(CDatabase::Impl& d, Kind kind, SQLHSTMT statement, std::string_view context);
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;

  private:
    CDatabase::Impl& d_;
};

}  // namespace kv::db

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
    bool writeTransaction = false;   // the open transaction is BeginTrans(Write)'s
    bool beginningWrite = false;     // SQLite: BEGIN IMMEDIATE, which waits for the lock, runs
    // The last failure found the server unreachable: the session timed out (TCP user timeout,
    // keepalives) or was given up as not answering. Cleared by a connect.
    bool unreachable = false;
    kv::db::CallWatch watch;
    std::atomic<std::thread::id> occupant{};
    int occupancy = 0;         // the occupant's depth
    kv::db::StmtHandle spare;  // SQLite: the statement SQLCancel is sent on

    // A statement may wait for another workstation's locks: one of a write transaction, or
    // SQLite's BEGIN IMMEDIATE.
    bool MayWaitForLocks() const { return (inTransaction && writeTransaction) || beginningWrite; }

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
            category == CDBException::Category::TransactionUnknown) {
            MarkLost();
            if (e.TellsOfTimeout()) unreachable = true;
        }
        if (category == CDBException::Category::NotAnswering) MarkLost(), unreachable = true;
    }
    // Runs one statement directly (not prepared, not kept); the text as given. kind: how the
    // watcher sees it (SQLite's COMMIT and ROLLBACK are statements of the layer's own).
    void ExecDirect(const std::string& sql,
                    kv::db::WatchedCall::Kind kind = kv::db::WatchedCall::Kind::Statement);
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
