// CDatabase: one ODBC connection (unixODBC driver manager, no library in between).
//
// The hotel database's SQL is written in its own dialect: bracketed names ("[dbo].[TRANS]",
// "[Serial]", "[dbo].[GstProfile].[CompanyAcct]") and the dbo schema. The connection learns
// the DBMS from the driver (SQLGetInfo SQL_DBMS_NAME) and Translate() rewrites every statement
// it runs, record sets' included:
//   SQL Server  as written;
//   SQLite      "[dbo]." dropped, brackets kept;
//   PostgreSQL  "[dbo]." dropped and the schema dbo put first on the search path; a bracketed
//               name becomes its lower-case, double-quoted form ("[Serial]" -> "serial"), so it
//               means what the unquoted, folded name means. Client encoding GBK.
// Texts inside string literals are never touched by the translation.
//
// Errors: every failing ODBC call throws CDBException with all diagnostic records, except
// where a function says it returns a success flag.
// Thread use: one thread at a time per connection.
//
// Drivers (and the limits of platform/db/Limits.h, through platform/db/DriverOptions.h):
//   psqlODBC   the client encoding is set to GBK and search_path to dbo, public after connecting,
//              and lock_timeout to the lock limit. A connection string naming the driver gets
//              Protocol=7.4-1 unless it sets Protocol (no SAVEPOINT around every statement of a
//              transaction); a data source in odbc.ini should set it too. Every connection gets
//              the TCP keepalive and user timeout options through pqopt. The query timeout is
//              the server's statement_timeout (57014 when it ends a statement); inside a write
//              transaction the statement limit applies.
//   sqliteodbc the busy timeout is the driver's Timeout attribute in milliseconds, at most half
//              the lock limit (a statement that meets a lock waits about twice that long); the
//              layer keeps the driver in autocommit mode and issues BEGIN IMMEDIATE, COMMIT and
//              ROLLBACK itself. The driver accepts a query timeout but does not apply it.
//   SQL Server SET LOCK_TIMEOUT to the lock limit after connecting.
#pragma once

#include <sql.h>
#include <sqlext.h>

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

    // Opens the connection. The connection string is an ODBC one ("DSN=vantordb;UID=SA;...") or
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
    // never opened).
    // ReopenIfLost reopens only a connection that is not in a transaction and that the driver
    // reports dead (SQL_ATTR_CONNECTION_DEAD, after a failure that ended it), or that a failed
    // Reopen left closed; returns whether it reopened. The next operation after a connection-lost
    // failure calls it, so that the caller works again without a new connection object.
    void Reopen();
    bool ReopenIfLost();

    // Transactions (not nested). BeginTrans starts a write transaction: on SQLite "BEGIN
    // IMMEDIATE", so that the first read of a merge already holds the write lock (the driver's own
    // deferred BEGIN fails with SQLITE_BUSY instead of waiting when a read turns into a write).
    // Each returns false when the driver reports failure (the diagnostics are traced); a lost
    // connection makes CommitTrans return false. CommitTrans also returns false, and commits
    // nothing, when a statement of the transaction failed (the drivers undo only that statement, or
    // everything behind the caller's back): the caller rolls back. After a false CommitTrans the
    // transaction is still open for Rollback. Close rolls back a transaction left open.
    bool BeginTrans();
    bool CommitTrans();
    bool Rollback();
    bool InTransaction() const;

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
