// CDatabase: one ODBC connection (unixODBC driver manager, no library in between).
//
// The hotel database's SQL is written in its own dialect: bracketed names ("[dbo].[TRANS]",
// "[Serial]", "[dbo].[GstProfile].[CompanyAcct]") and the dbo schema. The connection learns
// the DBMS from the driver (SQLGetInfo SQL_DBMS_NAME) and Translate() rewrites every statement
// it runs, record sets' included:
//   SQL Server  as written;
//   SQLite      "[dbo]." dropped, brackets kept;
//   PostgreSQL  the dbo qualifier kept ("[dbo].[TRANS]" -> dbo."trans"), so that no name depends
//               on the session's search_path; a bracketed name becomes its lower-case,
//               double-quoted form ("[Serial]" -> "serial"), so it means what the unquoted,
//               folded name means. Client encoding GBK.
// Texts inside string literals are never touched by the translation.
//
// Errors: every failing ODBC call throws CDBException with all diagnostic records, except
// where a function says it returns a success flag.
// Thread use: one thread at a time inside a connection (its record sets included): a second
// thread that enters while one is inside breaks the contract and gets std::logic_error naming
// what it was doing, and nothing of it reaches the driver. The same thread may use it again at
// any later time, and another thread once the first has left. The functions of "An operation
// watched from another thread" below are the exception: they are for a watcher on another
// thread while the connection's own thread is inside.
//
// Sessions and poolers (PostgreSQL): nothing the layer relies on lives in the session, so that
// a pooler (pgbouncer in transaction mode) may hand each transaction another server connection,
// and nothing of the module's stays behind on a server connection for the pool's other
// clients. The only session values are client_encoding GBK and standard_conforming_strings on,
// which pgbouncer tracks per client. The lock limit and the statement limit are set with
// SET LOCAL as the first statement of every transaction (BeginTrans); the driver's query timeout
// is not used (psqlODBC would set statement_timeout for the session): a read that needs the
// lock or time limit runs in a read transaction (kv::db::ReadTransaction), and a statement in
// autocommit mode runs without them.
//
// Drivers (and the limits of platform/db/Limits.h, through platform/db/DriverOptions.h):
//   psqlODBC   the client encoding is set to GBK after connecting. A connection string naming
//              the driver gets Protocol=7.4-1 unless it sets Protocol (no SAVEPOINT around every
//              statement of a transaction); a data source in odbc.ini should set it too. Every
//              connection gets the TCP keepalive, user timeout and connect timeout options
//              through pqopt, and target_session_attrs=read-write when it names several servers
//              (DriverOptions.h); the login timeout is libpq's connect_timeout there, per server.
//              Inside a write transaction the statement limit applies, inside a read
//              transaction the query timeout (57014 when the server ends a statement).
//   sqliteodbc the busy timeout is the driver's Timeout attribute in milliseconds, at most half
//              the lock limit (a statement that meets a lock waits about twice that long); the
//              layer keeps the driver in autocommit mode and issues BEGIN IMMEDIATE, COMMIT and
//              ROLLBACK itself. The driver accepts a query timeout but does not apply it.
//   SQL Server SET LOCK_TIMEOUT to the lock limit after connecting.
//
// Lost sessions: a statement that fails with a lost session (CDBException::ConnectionLost: an
// SQLSTATE or the driver's words, Exception.h) marks the connection lost, and the connection it
// shares its losses with (ShareLossWith: a workstation's UpdateDb and QueryDb, which a restart
// or a failover ends together) to be checked. PrepareForOperation, which every operation calls
// before its first statement, opens a connection marked lost again, and checks one to be checked
// or idle for a while with one round trip first, opening it again when that finds it lost.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Exception.h"
#include "platform/text/Secret.h"

namespace kv::db {
struct DatabaseImplAccess;
}

class CDatabase {
  public:
    enum class Dialect { SqlServer, SQLite, PostgreSQL, Other };

    // OpenEx options, as the framework names them.
    enum : unsigned {
        openReadOnly = 0x1,
        useCursorLib = 0x2,
        noOdbcDialog = 0x8,
        forceOdbcDialog = 0x10
    };

    CDatabase();
    ~CDatabase();  // Close()
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // Seconds; set before OpenEx. 0 means the driver's default.
    void SetLoginTimeout(int seconds);
    // Seconds; applies to every statement run on the connection from now on.
    void SetQueryTimeout(int seconds);
    int GetQueryTimeout() const;

    // Opens the connection. Connects are serialized module-wide; the connection's socket is
    // the one that appeared among the process's descriptors during the connect and whose peer
    // is one of the servers the connection string names (ServerSocket.h; none is known when no
    // single socket matches, or for SQLite). A driver that unixODBC's Threading level 3
    // protects is named on the trace: the driver manager would hold a Cancel behind the call it
    // is to cancel. The connection string is an ODBC one ("DSN=vantordb;UID=SA;...") or
    // "ODBC;" followed by one. Returns true when open; throws CDBException when the driver
    // manager or the driver refuses. The connection string is never traced with its password.
    // There is no connect dialog: the driver connects with what it is given
    // (SQL_DRIVER_NOPROMPT), whatever the options say. openReadOnly sets the access mode;
    // useCursorLib is ignored. An open connection is closed first.
    //
    // Passwords: the layer keeps the connection string with its password only while it
    // connects; its own copies are wiped then (kv::text::Secret; the driver manager, the driver
    // and libpq keep theirs). Given a source, it asks the source again for each connecting
    // (this one, and Reopen's), and keeps none at all in between; a source that cannot give
    // one throws CDBException. Given a text, it keeps that text (wiped when the connection
    // object goes) for Reopen.
    using ConnectSource = std::function<kv::text::Secret()>;
    bool OpenEx(ConnectSource source, unsigned options = noOdbcDialog);
    bool OpenEx(const std::string& connect, unsigned options = noOdbcDialog);
    void Close();
    bool IsOpen() const;

    // Reconnecting after a lost connection. Reopen closes the connection (an open transaction
    // is rolled back, as Close does) and opens it again with what the last successful OpenEx was
    // given (its source asked again); throws CDBException as OpenEx does (08003 when it was
    // never opened); a failed Reopen leaves the connection closed and marked lost.
    void Reopen();

    // Losses shared with `other` (the other connection of the same workstation): a lost session
    // seen on either makes the other's next PrepareForOperation check its own with a round trip
    // (a restart or a failover ends both; a terminated session may be only one). Each
    // connection has at most one such partner; the link ends when either is destroyed.
    // REQUIRES: other is not this.
    void ShareLossWith(CDatabase& other);
    // Marks this connection lost (its next PrepareForOperation opens it again) and has its
    // partner checked.
    void MarkLost();
    bool IsMarkedLost() const;

    // Before the first statement of an operation (a merge, a reversal, a load, a list): opens
    // the connection again when it is marked lost (a failure on it or on the connection it
    // shares losses with told of a lost session), when the driver reports it dead
    // (SQL_ATTR_CONNECTION_DEAD), or when a failed Reopen left it closed; otherwise, when its
    // partner saw a loss, or when it has run no statement for
    // longer than the idle limit (Limits.h), checks it with one cheap round trip and opens it
    // again when that finds the session lost (so that a restart or a terminated session since
    // the last use costs no failure). Returns whether it opened the connection again. Does
    // nothing inside a transaction, or for SQLite (no server). Throws CDBException when it
    // cannot open the connection again (it stays marked lost) or the check fails otherwise.
    bool PrepareForOperation();

    // Opens the connection again, and when that fails as a lost session or while the servers
    // are switching (Exception.h), tries again after a pause that grows from 0.25 s to 4 s,
    // until boundMs have passed: for finding the outcome of a commit whose reply was lost, while
    // a standby takes over. waiting(error) is called before each pause with the failure just
    // met. Throws the last failure when the bound runs out, or at once a failure that is
    // neither, or a server's refusal of the login or the database.
    void ReopenPatiently(int boundMs, const std::function<void(const CDBException&)>& waiting);

    // Transactions (not nested). BeginTrans starts a write transaction: on SQLite "BEGIN
    // IMMEDIATE", so that the first read of a merge already holds the write lock (the driver's own
    // deferred BEGIN fails with SQLITE_BUSY instead of waiting when a read turns into a write).
    // Each returns false when the driver reports failure (the diagnostics are traced); a lost
    // connection makes CommitTrans return false. CommitTrans also returns false, and commits
    // nothing, when a statement of the transaction failed (the drivers undo only that statement, or
    // everything behind the caller's back): the caller rolls back. After a false CommitTrans the
    // transaction is still open for Rollback. Close rolls back a transaction left open.
    //
    // A read transaction (TransactionKind::Read) is for reads only; on PostgreSQL it carries the
    // lock limit and the query timeout (SET LOCAL) instead of the statement limit; on SQLite it is
    // a deferred BEGIN.
    enum class TransactionKind { Write, Read };
    bool BeginTrans(TransactionKind kind = TransactionKind::Write);
    bool CommitTrans();
    bool Rollback();
    bool InTransaction() const;
    // Statements run in the open transaction so far (the layer's own SET LOCAL not counted):
    // 0 right after BeginTrans. A transaction whose first statement failed as a lost session has
    // written nothing (the server rolls back what the session left open), which tells a caller
    // that trying the whole operation once more is safe.
    long TransactionStatements() const;

    // Runs a statement that returns no rows (translated). Throws on failure.
    void ExecuteSQL(const std::string& sql);

    Dialect GetDialect() const;
    std::string Translate(const std::string& sql) const;

    // The ODBC connection handle, for the record sets of this connection.
    SQLHDBC GetHandle() const;

    // What the driver calls the DBMS (SQL_DBMS_NAME); empty when not open.
    const std::string& GetDbmsName() const;
    // The diagnostic records of the last BeginTrans, CommitTrans or Rollback that returned
    // false (empty after one that succeeded).
    const std::vector<DiagnosticRecord>& LastFailure() const;
    // SQLPrepare calls made on this connection since it was opened: prepared statements are
    // kept and reused per statement text, so this grows only with new statement shapes.
    long PrepareCount() const;
    // Statements executed on this connection since it was opened (record sets' and
    // ExecuteSQL's), for measuring.
    long ExecuteCount() const;

    // --- An operation watched from another thread -------------------------------------------
    // The dialogs run their database work on a worker thread; a watcher (OperationWatch.h, on
    // the UI thread, with a helper thread for the cancel request) sees what the connection is
    // doing and ends a wait: the cashier's Cancel, the operation's deadline, a Cancel that did
    // not end the statement within a second. Every function here may be called from any thread
    // at any time, also while the connection's own thread is inside a call.
    enum class Interruption { None, Cancelled, NotAnswering };
    struct Activity {
        bool inCall = false;                   // a call that may wait for the server is in flight
        std::chrono::milliseconds callFor{0};  // for so long
        bool mayWaitForLocks = false;          // a statement of a write transaction, or its BEGIN
        bool committing = false;               // the COMMIT is in flight: beyond a Cancel
        bool checkingOutcome = false;  // looking for the outcome of a commit whose reply was lost
        std::chrono::milliseconds outcomeFor{0};  // for so long
        bool unacknowledged = false;  // the socket holds data the server has not acknowledged
        bool socketKnown = false;     // Abandon can end the call
    };
    Activity CurrentActivity() const;
    // A new operation begins: no Cancel, no deadline passed, no interruption.
    void StartWatch();
    // The cashier's Cancel: from now on no statement, commit or connect of the operation starts
    // (each is refused with HY008, Category::Cancelled); the statement in flight is cancelled by
    // SendCancel. Returns false and does nothing while the COMMIT is in flight (it cannot be
    // undone: its outcome is told as it is). During the outcome check it ends the check (the
    // outcome is then unknown).
    bool RequestCancel();
    // SQLCancel of the statement in flight (psqlODBC sends the server a cancel request over a
    // connection of its own, which waits for the server to close it; sqliteodbc interrupts
    // SQLite, through an idle statement of the connection). Blocks for as long as the driver
    // does: call it from a helper thread, never the UI thread. Returns whether a request was
    // sent. Until it returns, the connection's thread does not free the statement.
    bool SendCancel();
    // The deadline has passed: from now on no statement, commit or connect of the operation
    // starts (Category::NotAnswering, which becomes the operation's interruption); the call in
    // flight is the watcher's to Abandon (a wait for locks that ends by itself keeps its own
    // reason). Does nothing during the outcome check, which has a bound of its own.
    void Expire();
    // Gives the call in flight up from the client side: shuts the connection's socket down
    // (shutdown(SHUT_RDWR), never close), which ends the blocked call, together with the
    // sockets of a cancel request in flight; the session is gone and the connection's thread
    // frees the handle (a failing call marks it lost; CloseAbandoned). `why` is kept as the
    // operation's interruption unless one came first. Returns false, and ends nothing, when no
    // socket of the connection is known (SQLite, or no single match at the connect): the call
    // then runs until the driver returns. Returns true when no call is in flight.
    bool Abandon(Interruption why);
    // What interrupted the operation watched since StartWatch.
    Interruption GetInterruption() const;
    // Whether the operation was cancelled (RequestCancel) since StartWatch.
    bool CancelRequested() const;
    // The connection's own thread, when the outcome check of a lost commit begins: the
    // deadline of the work up to COMMIT has handed over to the outcome bound (Limits.h).
    void BeginOutcomeCheck();
    // The connection's own thread: closes the connection when its socket was shut down by
    // Abandon (the handle is freed; the next PrepareForOperation opens it again).
    void CloseAbandoned();
    // Whether the last failure found the server unreachable: given up as not answering, or the
    // session timed out on a silent network (not ended by the server). Trying again at once
    // would wait as long again; cleared by a connect.
    bool IsUnreachable() const;

    struct Impl;

  private:
    // The record sets of a connection share its state (DatabaseImpl.h), as do the layer's
    // readers of the catalog.
    friend class CRecordset;
    friend struct kv::db::DatabaseImplAccess;
    Impl& impl() const { return *impl_; }

    std::unique_ptr<Impl> impl_;
};

// The text as an SQL string literal for any of the dialects: in single quotes, every single
// quote doubled, NUL bytes and malformed GBK bytes replaced by '?' (a lone lead byte before
// the closing quote would otherwise make the server reject or misread the statement). 0x80
// counts as malformed here: PostgreSQL reads it as a lead byte that swallows the next quote.
// Backslashes are ordinary characters: the PostgreSQL connection runs with
// standard_conforming_strings on.
std::string SqlLiteral(std::string_view text);

// The translation CDatabase::Translate applies, as a pure function of the dialect.
std::string TranslateSql(CDatabase::Dialect dialect, const std::string& sql);
// The dialect an SQL_DBMS_NAME stands for ("PostgreSQL", "SQLite", "Microsoft SQL Server").
CDatabase::Dialect DialectFromDbmsName(const std::string& dbmsName);
