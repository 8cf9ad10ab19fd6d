#include "platform/db/Database.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/db/DatabaseImpl.h"
#include "platform/db/DriverOptions.h"
#include "platform/db/Limits.h"
#include "platform/db/ServerSocket.h"
#include "platform/text/Format.h"
#include "platform/text/Trace.h"

using kv::db::Succeeded;

namespace {

std::string_view StripOdbcPrefix(std::string_view connect) {
    if (connect.size() >= 5 && std::tolower(static_cast<unsigned char>(connect[0])) == 'o' &&
        std::tolower(static_cast<unsigned char>(connect[1])) == 'd' &&
        std::tolower(static_cast<unsigned char>(connect[2])) == 'b' &&
        std::tolower(static_cast<unsigned char>(connect[3])) == 'c' && connect[4] == ';')
        return connect.substr(5);
    return connect;
}

std::string GetInfoText(SQLHDBC dbc, SQLUSMALLINT what) {
    char buf[256] = {};
    SQLSMALLINT len = 0;
    KV_ODBC(kv::db::DbcTarget(dbc), "asking the driver what database it serves",
            SQLGetInfo(dbc, what, buf, sizeof buf, &len));
    return buf;
}

// ODBC takes integer attributes in the pointer argument itself, so the value is cast to a pointer
// and not passed by address.
void SetAttr(SQLHDBC dbc, SQLINTEGER attr, SQLULEN value, const char* doing) {
    KV_ODBC(kv::db::DbcTarget(dbc), doing,
            SQLSetConnectAttr(dbc, attr, reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER));
}

}  // namespace

void CDatabase::Impl::RequireOpen(const char* doing) const {
    if (!connected) throw CDBException(doing, {{"08003", 0, "the connection is not open"}});
}

namespace kv::db {

Occupancy::Occupancy(CDatabase::Impl& d, const char* doing) : d_(&d) {
    const std::thread::id me = std::this_thread::get_id();
    if (d.occupant.load(std::memory_order_acquire) == me) {
        ++d.occupancy;
        return;
    }
    std::thread::id none;
    if (!d.occupant.compare_exchange_strong(none, me, std::memory_order_acq_rel)) {
        d_ = nullptr;
        throw std::logic_error(
            std::string("CDatabase: a second thread entered the connection while another was "
                        "inside it (one thread at a time per connection), ") +
            doing);
    }
    d.occupancy = 1;
}

Occupancy::~Occupancy() {
    if (d_ && --d_->occupancy == 0)
        d_->occupant.store(std::thread::id(), std::memory_order_release);
}

WatchedCall::WatchedCall(CDatabase::Impl& d, Kind kind, SQLHSTMT statement,
                         std::string_view context)
    : d_(d) {
    CallWatch& w = d.watch;
    std::unique_lock lock(w.m);
    if (kind != Kind::EndTransaction) {
        if (w.cancelled)
            throw CDBException(std::string(context),
                               {{"HY008", 0, "Operation canceled: the cashier cancelled it"}},
                               CDBException::Category::Cancelled);
        if (w.expired) {
            if (w.interruption == CDatabase::Interruption::None)
                w.interruption = CDatabase::Interruption::NotAnswering;
            throw CDBException(
                std::string(context),
                {{"HYT00", 0, "the server has not answered within the operation's deadline"}},
                CDBException::Category::NotAnswering);
        }
    }
    w.inCall = true;
    w.statement = statement;
    w.locks = kind == Kind::Statement && d.MayWaitForLocks();
    w.committing = kind == Kind::Commit;
    w.since = std::chrono::steady_clock::now();
    w.callInterrupted = false;
}

WatchedCall::~WatchedCall() {
    CallWatch& w = d_.watch;
    std::unique_lock lock(w.m);
    w.inCall = false;
    w.statement = SQL_NULL_HSTMT;
    w.committing = false;
    // A cancel request reads the statement: it stays until the driver is done with it.
    w.cancelEnded.wait(lock, [&] { return !w.cancelling; });
}

}  // namespace kv::db

using kv::db::Occupancy;
using kv::db::WatchedCall;

void CDatabase::Impl::ExecDirect(const std::string& sql, WatchedCall::Kind kind) {
    Occupancy inside(*this, "running a statement");
    RequireOpen(sql.c_str());
    Touch();
    auto lease = cache->AcquireDirect(StatementQueryTimeout());
    try {
        WatchedCall call(*this, kind, lease.get(), sql);
        KV_ODBC(
            lease.target(), sql,
            SQLExecDirect(lease.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                          static_cast<SQLINTEGER>(sql.size())));
    } catch (...) {
        lease.Discard();
        NoteFailure();
        throw;
    }
}

std::string CDatabase::Impl::LimitsStatement(bool write) const {
    return kv::text::Format("SET LOCAL lock_timeout TO %d; SET LOCAL statement_timeout TO %d",
                            kv::db::LockWaitMs(),
                            write ? kv::db::StatementTimeoutMs() : queryTimeout * 1000);
}

namespace kv::db {

StatementTransaction::StatementTransaction(CDatabase::Impl& d) : d_(d) {
    if (d.dialect != CDatabase::Dialect::PostgreSQL || d.inTransaction ||
        d.inStatementTransaction || !d.connected)
        return;
    SetAttr(d.dbc.get(), SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, "beginning a transaction");
    open_ = true;
    d.inStatementTransaction = true;
    try {
        d.ExecDirect(d.LimitsStatement(false));
        --d.executions;  // the layer's own, not the caller's
    } catch (...) {
        End(SQL_ROLLBACK);
        throw;
    }
}

StatementTransaction::~StatementTransaction() {
    if (open_) End(SQL_ROLLBACK);
}

void StatementTransaction::Commit() {
    if (!open_) return;
    try {
        WatchedCall call(d_, WatchedCall::Kind::EndTransaction, SQL_NULL_HSTMT, "committing");
        KV_ODBC(d_.target(), "committing", SQLEndTran(SQL_HANDLE_DBC, d_.dbc.get(), SQL_COMMIT));
    } catch (...) {
        d_.NoteFailure();
        End(SQL_ROLLBACK);
        throw;
    }
    End(SQL_COMMIT);
}

void StatementTransaction::End(SQLSMALLINT how) noexcept {
    if (how == SQL_ROLLBACK) {
        WatchedCall call(d_, WatchedCall::Kind::EndTransaction, SQL_NULL_HSTMT, "rolling back");
        KV_ODBC_TRACED(d_.target(), "rolling back",
                       SQLEndTran(SQL_HANDLE_DBC, d_.dbc.get(), SQL_ROLLBACK));
    }
    KV_ODBC_TRACED(
        d_.target(), "ending a transaction",
        SQLSetConnectAttr(d_.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
    open_ = false;
    d_.inStatementTransaction = false;
}

}  // namespace kv::db

bool CDatabase::Impl::Try(const char* doing, const std::function<void()>& step) {
    lastFailure.clear();
    try {
        step();
        return true;
    } catch (const CDBException& e) {
        lastFailure = e.Records();
        NoteLoss(e);
        kv::trace::Printf("db: %s failed\n", doing);
        for (const auto& r : lastFailure)
            kv::trace::Printf("db:   [%s] %s\n", r.sqlState.c_str(), r.message.c_str());
        return false;
    }
}

CDatabase::CDatabase() : impl_(std::make_unique<Impl>()) {}

CDatabase::~CDatabase() {
    Close();
    if (impl_->partner) impl_->partner->partner = nullptr;
}

void CDatabase::SetLoginTimeout(int seconds) {
    // Takes effect at the next OpenEx. Zero, which negative values become, means that OpenEx
    // leaves the driver's own login timeout alone.
    impl_->loginTimeout = seconds < 0 ? 0 : seconds;
}

void CDatabase::SetQueryTimeout(int seconds) {
    // Read each time ExecDirect takes a statement, so a change applies from the next one on
    // without reopening.
    impl_->queryTimeout = seconds < 0 ? 0 : seconds;
}

int CDatabase::GetQueryTimeout() const {
    return impl_->queryTimeout;
}

bool CDatabase::OpenEx(const std::string& connect, unsigned options) {
    const auto kept = std::make_shared<const kv::text::Secret>(connect);
    return OpenEx(ConnectSource([kept] { return *kept; }), options);
}

bool CDatabase::OpenEx(ConnectSource source, unsigned options) {
    Occupancy inside(*impl_, "connecting");
    Close();
    Impl& d = *impl_;
    // The password goes into the driver's text only, past everything that reads or completes
    // the connection string; each copy of it here is wiped when it goes.
    kv::text::ConnectSecrets parts;
    {
        const kv::text::Secret given = source();
        parts = kv::text::SplitConnectSecrets(StripOdbcPrefix(given.View()));
    }
    std::string shown = kv::db::WithDriverOptions(parts.rest);
    if (!shown.empty() && shown.back() != ';') shown += ';';
    kv::text::Secret connectString(shown);
    connectString += parts.passwords.View();
    parts.passwords.Wipe();
    shown += parts.redacted;
    if (kv::db::CallTraceEnabled())
        kv::trace::Printf("db: connecting %s\n", kv::trace::RedactConnectString(shown).c_str());
    if (connectString.empty())
        throw CDBException("connecting", {{"IM002", 0, "no data source or driver named"}});
    // At Threading=3 unixODBC holds SQLCancel until the call it is to cancel has returned.
    if (kv::db::ThreadingLevel(shown) >= 3)
        kv::trace::Write(
            "db: unixODBC's Threading level for this connection's driver is 3: a Cancel waits "
            "until the statement it is to cancel has ended; set Threading = 0 (or up to 2) in "
            "the driver's section of odbcinst.ini\n");

    d.env = kv::db::Allocate<SQL_HANDLE_ENV>({SQL_HANDLE_ENV, SQL_NULL_HANDLE}, "connecting");
    KV_ODBC(kv::db::EnvTarget(d.env.get()), "connecting",
            SQLSetEnvAttr(d.env.get(), SQL_ATTR_ODBC_VERSION,
                          reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0));
    d.dbc = kv::db::Allocate<SQL_HANDLE_DBC>(kv::db::EnvTarget(d.env.get()), "connecting");
    SQLHDBC dbc = d.dbc.get();
    // psqlODBC hands the login timeout to libpq as connect_timeout, which its pqopt carries
    // already (per server named, DriverOptions.h); the two would conflict.
    if (d.loginTimeout > 0 &&
        kv::db::DriverOf(kv::db::ParseConnectString(shown)) != kv::db::DriverKind::PsqlOdbc)
        SetAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, d.loginTimeout, "setting the login timeout");
    d.readOnly = (options & openReadOnly) != 0;
    if (d.readOnly) SetAttr(dbc, SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, "opening read-only");

    // The servers the socket of the connection may reach (ServerSocket.h).
    const kv::db::NamedServers servers = kv::db::ServersOf(shown);
    const std::vector<kv::db::Endpoint> endpoints =
        servers.psqlOdbc ? kv::db::ResolveServers(servers) : std::vector<kv::db::Endpoint>();
    std::optional<kv::db::SocketId> socket;
    // There is no window to prompt in: the driver must connect with what it was given. The
    // completed connection string it hands back holds the password too.
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    struct WipeOut {
        void* bytes;
        std::size_t size;
        ~WipeOut() { explicit_bzero(bytes, size); }
    } wipeOut{out, sizeof out};
    try {
        std::lock_guard connecting(kv::db::ConnectMutex());
        const std::vector<kv::db::SocketId> before =
            endpoints.empty() ? std::vector<kv::db::SocketId>() : kv::db::OpenSockets();
        {
            WatchedCall call(d, WatchedCall::Kind::Connect, SQL_NULL_HSTMT, "connecting");
            KV_ODBC(d.target(), "connecting to " + kv::trace::RedactConnectString(shown),
                    SQLDriverConnect(
                        dbc, nullptr,
                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                        static_cast<SQLSMALLINT>(connectString.size()), out, sizeof out, &outLen,
                        SQL_DRIVER_NOPROMPT));
        }
        if (!endpoints.empty())
            socket = kv::db::NewServerSocket(before, kv::db::OpenSockets(), endpoints);
    } catch (...) {
        d.dbc.reset();
        d.env.reset();
        throw;
    }
    connectString.Wipe();
    if (!endpoints.empty() && !socket)
        kv::trace::Write(
            "db: the connection's socket is not known (no single new socket to the server): a "
            "server that stops answering cannot be given up on this connection\n");
    d.connected = true;
    d.cache = std::make_unique<kv::db::StatementCache>(dbc);
    d.openedWith = std::move(source);
    d.openOptions = options;
    d.markedLost = false;
    d.suspect = false;
    d.unreachable = false;
    d.lastUsed = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(d.watch.m);
        d.watch.socket = socket;
        d.watch.peer = socket ? kv::db::PeerAddress(*socket) : std::nullopt;
        d.watch.abandoned = false;
    }
    d.declaredDigits.clear();
    try {
        d.dbmsName = GetInfoText(dbc, SQL_DBMS_NAME);
        d.dialect = DialectFromDbmsName(d.dbmsName);
        if (d.dialect == Dialect::SQLite) {
            // sqliteodbc's SQLCancel interrupts the connection's SQLite and then closes the
            // statement it was given: on the running one that would race with its own thread,
            // so it is sent on a statement of its own that nothing else uses.
            d.spare = kv::db::Allocate<SQL_HANDLE_STMT>(d.target(), "connecting");
            std::lock_guard lock(d.watch.m);
            d.watch.spare = d.spare.get();
            d.watch.cancelOnSpare = true;
        }
        if (d.dialect == Dialect::PostgreSQL) {
            // The module's texts are GBK whatever the server stores; a backslash in a literal
            // is an ordinary character. Both are values a pooler keeps per client; everything
            // else is set per transaction (BeginTrans).
            d.ExecDirect("SET client_encoding TO 'GBK'");
            d.ExecDirect("SET standard_conforming_strings TO on");
        }
        // No wait for another workstation's locks lasts longer than the lock limit.
        if (d.dialect == Dialect::SqlServer)
            d.ExecDirect(kv::text::Format("SET LOCK_TIMEOUT %d", kv::db::LockWaitMs()));
    } catch (...) {
        Close();
        throw;
    }
    if (kv::db::CallTraceEnabled()) kv::trace::Printf("db: connected to %s\n", d.dbmsName.c_str());
    return true;
}

void CDatabase::Close() {
    Impl& d = *impl_;
    Occupancy inside(d, "closing the connection");
    if (d.connected && d.inTransaction) {
        // An open transaction is undone, never committed by the disconnect.
        d.Try("rolling back on close", [&] {
            if (d.dialect == Dialect::SQLite) {
                d.ExecDirect("ROLLBACK", WatchedCall::Kind::EndTransaction);
            } else {
                WatchedCall call(d, WatchedCall::Kind::EndTransaction, SQL_NULL_HSTMT,
                                 "rolling back on close");
                KV_ODBC(d.target(), "rolling back on close",
                        SQLEndTran(SQL_HANDLE_DBC, d.dbc.get(), SQL_ROLLBACK));
            }
        });
    }
    d.inTransaction = false;
    {
        // Nothing a cancel request may still read is freed under it; the socket and the spare
        // statement are forgotten before their descriptor and handle go.
        std::unique_lock lock(d.watch.m);
        d.watch.cancelEnded.wait(lock, [&] { return !d.watch.cancelling; });
        d.watch.socket.reset();
        d.watch.peer.reset();
        d.watch.spare = SQL_NULL_HSTMT;
        d.watch.cancelOnSpare = false;
    }
    d.spare.reset();
    d.cache.reset();  // statements go before their connection
    if (d.connected) KV_ODBC_TRACED(d.target(), "disconnecting", SQLDisconnect(d.dbc.get()));
    d.connected = false;
    d.dbc.reset();
    d.env.reset();
    d.dialect = Dialect::Other;
    d.dbmsName.clear();
}

bool CDatabase::IsOpen() const {
    return impl_->connected;
}

void CDatabase::Reopen() {
    if (!impl_->openedWith)
        throw CDBException("reconnecting", {{"08003", 0, "the connection was never opened"}});
    ConnectSource source = impl_->openedWith;
    kv::trace::Write("db: reconnecting\n");
    OpenEx(std::move(source), impl_->openOptions);
}

void CDatabase::ShareLossWith(CDatabase& other) {
    if (&other == this) return;
    if (impl_->partner) impl_->partner->partner = nullptr;
    if (other.impl_->partner) other.impl_->partner->partner = nullptr;
    impl_->partner = other.impl_.get();
    other.impl_->partner = impl_.get();
}

void CDatabase::MarkLost() {
    impl_->MarkLost();
}

bool CDatabase::IsMarkedLost() const {
    return impl_->markedLost;
}

bool CDatabase::PrepareForOperation() {
    Impl& d = *impl_;
    Occupancy inside(d, "preparing the connection for an operation");
    if (!d.openedWith || d.inTransaction) return false;
    if (!d.connected || d.markedLost || kv::db::ConnectionDead(d.dbc.get())) {
        try {
            Reopen();
        } catch (const CDBException& e) {
            d.markedLost = true;
            // A connect that timed out: the server is not reached now.
            if (e.TellsOfTimeout()) d.unreachable = true;
            throw;
        } catch (...) {
            d.markedLost = true;
            throw;
        }
        return true;
    }
    if (d.dialect == Dialect::SQLite) return false;
    const auto idle = std::chrono::steady_clock::now() - d.lastUsed;
    if (!d.suspect && idle < std::chrono::milliseconds(kv::db::IdleCheckMs())) return false;
    d.suspect = false;
    try {
        // One round trip: a session the server ended while the connection lay idle shows here,
        // not in the operation's first statement.
        d.ExecDirect("SELECT 1");
    } catch (const CDBException& e) {
        const auto category = e.GetCategory();
        if (category != CDBException::Category::ConnectionLost &&
            category != CDBException::Category::TransactionUnknown)
            throw;
        kv::trace::Write("db: the idle connection was lost; opening it again\n");
        d.MarkLost();
        return PrepareForOperation();
    }
    return false;
}

void CDatabase::ReopenPatiently(int boundMs,
                                const std::function<void(const CDBException&)>& waiting) {
    Occupancy inside(*impl_, "connecting again");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    auto pause = std::chrono::milliseconds(250);
    for (;;) {
        try {
            Reopen();
            return;
        } catch (const CDBException& e) {
            impl_->markedLost = true;
            bool switching = false, refused = false;
            for (const DiagnosticRecord& r : e.Records()) {
                switching = switching || CDBException::TellsOfServerSwitch(r) ||
                            CDBException::TellsOfLostSession(r);
                // A server that answers and refuses the login or the database will not change
                // its mind (psqlODBC reports these as 08001 too).
                refused = refused || r.sqlState.rfind("28", 0) == 0 ||
                          r.message.find("password authentication failed") != std::string::npos ||
                          r.message.find("no password supplied") != std::string::npos ||
                          r.message.find("permission denied") != std::string::npos;
            }
            if (refused ||
                (!switching && e.GetCategory() != CDBException::Category::ConnectionLost))
                throw;
            const auto now = std::chrono::steady_clock::now();
            if (now + pause > until) throw;
            kv::trace::Printf("db: reconnecting failed, again in %lld ms: %s\n",
                              static_cast<long long>(pause.count()),
                              e.Records().empty() ? "" : e.Records()[0].message.c_str());
            if (waiting) waiting(e);
            {
                // The pause ends early on the cashier's Cancel; the next connect is refused then.
                kv::db::CallWatch& w = impl_->watch;
                std::unique_lock lock(w.m);
                w.cancelEnded.wait_for(lock, pause, [&] { return w.cancelled; });
            }
            pause = std::min(pause * 2, std::chrono::milliseconds(4000));
        }
    }
}

bool CDatabase::BeginTrans(TransactionKind kind) {
    Impl& d = *impl_;
    Occupancy inside(d, "beginning a transaction");
    if (!d.connected || d.inTransaction) {
        d.lastFailure = {{d.connected ? "25000" : "08003", 0,
                          d.connected ? "a transaction is already open" : "not open"}};
        return false;
    }
    bool ok = d.Try("beginning a transaction", [&] {
        if (d.dialect == Dialect::SQLite) {
            // The driver stays in autocommit mode; the write lock is taken here, so a
            // transaction that reads first cannot fail with SQLITE_BUSY when it writes.
            d.beginningWrite = kind == TransactionKind::Write;
            struct Began {
                bool& flag;
                ~Began() { flag = false; }
            } began{d.beginningWrite};
            d.ExecDirect(kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
        } else {
            SetAttr(d.dbc.get(), SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF,
                    "beginning a transaction");
            // The first statement of every transaction, for this transaction only (the server
            // begins it here): no wait for another workstation's locks lasts longer than the
            // lock limit, and a server that answers slowly ends the statements after the
            // statement limit (a write transaction) or the query timeout (a read).
            if (d.dialect == Dialect::PostgreSQL)
                d.ExecDirect(d.LimitsStatement(kind == TransactionKind::Write));
        }
    });
    if (!ok && d.dialect != Dialect::SQLite && d.connected)
        // Back to autocommit: the transaction never began.
        KV_ODBC_TRACED(
            d.target(), "ending a transaction",
            SQLSetConnectAttr(d.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
    d.inTransaction = ok;
    d.writeTransaction = ok && kind == TransactionKind::Write;
    d.failedInTransaction = false;
    d.transactionStatements = 0;
    return ok;
}

bool CDatabase::CommitTrans() {
    Impl& d = *impl_;
    Occupancy inside(d, "committing");
    if (!d.connected || !d.inTransaction) {
        d.lastFailure = {{"25000", 0, "no transaction is open"}};
        return false;
    }
    if (d.failedInTransaction) {
        d.lastFailure = {
            {"25000", 0, "a statement of this transaction failed: it must be rolled back"}};
        kv::trace::Write("db: not committing a transaction in which a statement failed\n");
        return false;
    }
    bool ok = d.Try("committing", [&] {
        if (d.dialect == Dialect::SQLite) {
            d.ExecDirect("COMMIT", WatchedCall::Kind::Commit);
        } else {
            // psqlODBC reports success for a commit on a connection the server has ended (it
            // has nothing to send): the writes made before are lost, and that is a failure.
            if (kv::db::ConnectionDead(d.dbc.get()))
                throw CDBException("committing",
                                   {{"08S01", 0, "the connection is lost: nothing was committed"}});
            {
                // From here on a Cancel cannot undo the merge: its outcome is told as it is.
                WatchedCall call(d, WatchedCall::Kind::Commit, SQL_NULL_HSTMT, "committing");
                KV_ODBC(d.target(), "committing",
                        SQLEndTran(SQL_HANDLE_DBC, d.dbc.get(), SQL_COMMIT));
            }
            SetAttr(d.dbc.get(), SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, "ending a transaction");
        }
    });
    // A failed commit leaves the transaction for Rollback to end (SQLite keeps it open on
    // SQLITE_BUSY; on a server it is gone already, and the rollback is harmless).
    if (ok) d.inTransaction = false;
    return ok;
}

bool CDatabase::Rollback() {
    Impl& d = *impl_;
    Occupancy inside(d, "rolling back");
    if (!d.connected || !d.inTransaction) {
        d.lastFailure = {{"25000", 0, "no transaction is open"}};
        return false;
    }
    d.inTransaction = false;
    d.failedInTransaction = false;
    return d.Try("rolling back", [&] {
        if (d.dialect == Dialect::SQLite) {
            d.ExecDirect("ROLLBACK", WatchedCall::Kind::EndTransaction);
        } else {
            SQLRETURN rc = SQL_ERROR;
            {
                WatchedCall call(d, WatchedCall::Kind::EndTransaction, SQL_NULL_HSTMT,
                                 "rolling back");
                rc = KV_ODBC_TRACED(d.target(), "rolling back",
                                    SQLEndTran(SQL_HANDLE_DBC, d.dbc.get(), SQL_ROLLBACK));
            }
            std::optional<CDBException> failure;
            if (!Succeeded(rc)) failure = kv::db::MakeException(d.target(), "rolling back");
            // Back to autocommit whatever the rollback said, so the connection stays usable.
            KV_ODBC_TRACED(d.target(), "ending a transaction",
                           SQLSetConnectAttr(d.dbc.get(), SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                             SQL_IS_UINTEGER));
            if (failure) throw *failure;
        }
    });
}

bool CDatabase::InTransaction() const {
    return impl_->inTransaction;
}

long CDatabase::TransactionStatements() const {
    return impl_->transactionStatements;
}

void CDatabase::ExecuteSQL(const std::string& sql) {
    Occupancy inside(*impl_, "running a statement");
    kv::db::StatementTransaction own(*impl_);
    impl_->ExecDirect(Translate(sql));
    own.Commit();
}

CDatabase::Dialect CDatabase::GetDialect() const {
    return impl_->dialect;
}

std::string CDatabase::Translate(const std::string& sql) const {
    // Depends on the open connection: before OpenEx and after Close the dialect is Other.
    return TranslateSql(impl_->dialect, sql);
}

SQLHDBC CDatabase::GetHandle() const {
    // The handle still belongs to this object; Close and OpenEx free it, so it must not be kept
    // across them or released by the caller.
    return impl_->dbc.get();
}

const std::string& CDatabase::GetDbmsName() const {
    return impl_->dbmsName;
}

const std::vector<DiagnosticRecord>& CDatabase::LastFailure() const {
    // The reference shows the latest state: the next transaction call, or a Close that rolls back,
    // overwrites it. Copy the records to keep them.
    return impl_->lastFailure;
}

long CDatabase::ExecuteCount() const {
    // Includes the session settings sent while opening: on PostgreSQL an open alone adds 4, on SQL
    // Server 1. Close does not reset it.
    return impl_->executions;
}

long CDatabase::PrepareCount() const {
    // The count belongs to the cache, which OpenEx creates anew, so it does not carry over a
    // reconnect and is 0 while closed.
    return impl_->cache ? impl_->cache->PrepareCount() : 0;
}

// --- An operation watched from another thread ----------------------------------------------

CDatabase::Activity CDatabase::CurrentActivity() const {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    Activity a;
    const auto now = std::chrono::steady_clock::now();
    a.inCall = w.inCall;
    if (w.inCall) a.callFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - w.since);
    a.mayWaitForLocks = w.inCall && w.locks;
    a.committing = w.inCall && w.committing;
    a.checkingOutcome = w.checkingOutcome;
    if (w.checkingOutcome)
        a.outcomeFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - w.outcomeSince);
    a.socketKnown = w.socket.has_value() && !w.abandoned;
    a.unacknowledged = w.inCall && a.socketKnown && kv::db::Unacknowledged(*w.socket);
    return a;
}

void CDatabase::StartWatch() {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    w.cancelled = false;
    w.expired = false;
    w.interruption = Interruption::None;
    w.checkingOutcome = false;
}

bool CDatabase::RequestCancel() {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    if (w.inCall && w.committing) return false;
    w.cancelled = true;
    if (w.interruption == Interruption::None) w.interruption = Interruption::Cancelled;
    w.cancelEnded.notify_all();  // a pause between connects ends
    return true;
}

bool CDatabase::SendCancel() {
    kv::db::CallWatch& w = impl_->watch;
    SQLHSTMT target = SQL_NULL_HSTMT;
    {
        std::lock_guard lock(w.m);
        if (!w.inCall || w.committing || w.cancelling) return false;
        target = w.cancelOnSpare ? w.spare : w.statement;
        if (target == SQL_NULL_HSTMT) return false;
        w.cancelling = true;
        w.callInterrupted = true;
        w.beforeCancel = kv::db::OpenSockets();
    }
    // Outside the lock: psqlODBC's request waits for the server (Abandon must get in).
    const SQLRETURN rc = SQLCancel(target);
    {
        std::lock_guard lock(w.m);
        w.cancelling = false;
        w.beforeCancel.clear();
    }
    w.cancelEnded.notify_all();
    kv::trace::Printf("db: a cancel request was sent for the running statement (%s)\n",
                      kv::db::Succeeded(rc) ? "accepted" : "refused by the driver");
    return kv::db::Succeeded(rc);
}

void CDatabase::Expire() {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    if (w.checkingOutcome) return;
    w.expired = true;
}

bool CDatabase::Abandon(Interruption why) {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    if (w.interruption == Interruption::None) w.interruption = why;
    // A cancel request's own connection to the server waits as long: it goes too (the
    // connection's thread waits for the request before it frees the statement).
    if (w.cancelling && w.peer)
        for (const kv::db::SocketId& s : kv::db::NewSocketsTowards(*w.peer, w.beforeCancel))
            kv::db::ShutDown(s);
    if (!w.inCall) return true;
    if (!w.socket) return false;
    if (w.abandoned) return true;
    if (!kv::db::ShutDown(*w.socket)) return false;
    w.abandoned = true;
    w.callInterrupted = true;
    kv::trace::Write(
        "db: the server has not answered: the connection is given up (its socket "
        "shut down)\n");
    return true;
}

CDatabase::Interruption CDatabase::GetInterruption() const {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    return w.interruption;
}

bool CDatabase::CancelRequested() const {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    return w.cancelled;
}

void CDatabase::BeginOutcomeCheck() {
    kv::db::CallWatch& w = impl_->watch;
    std::lock_guard lock(w.m);
    w.checkingOutcome = true;
    w.outcomeSince = std::chrono::steady_clock::now();
    w.expired = false;
}

void CDatabase::CloseAbandoned() {
    bool abandoned = false;
    {
        std::lock_guard lock(impl_->watch.m);
        abandoned = impl_->watch.abandoned;
    }
    if (!abandoned) return;
    Close();
    impl_->markedLost = true;
    impl_->unreachable = true;
}

bool CDatabase::IsUnreachable() const {
    std::lock_guard lock(impl_->watch.m);
    return impl_->unreachable || impl_->watch.abandoned;
}
