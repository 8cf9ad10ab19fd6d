// Failures: driver errors with all their records, ended connections, conflicts, timeouts.
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/db/Odbc.h"
#include "platform/db/Transaction.h"
#include "platform/text/Trace.h"
#include "tests/db/DbFixture.h"
#include "tests/module/Env.h"

namespace {

// Renders the records one a line, as "[42P01] (1) text", for searching and for failure messages;
// no records give an empty string.
std::string Records(const CDBException& e) {
    std::string out;
    for (const auto& r : e.Records())
        out += "[" + r.sqlState + "] (" + std::to_string(r.nativeError) + ") " + r.message + "\n";
    return out;
}

// Refuses updates of account 2 only, so that a test can have one update succeed before another
// fails in the same transaction. The native runner is passed in because the fixture's Native is
// protected and this is a free function.
void AddRefusingTrigger(bool postgres, const std::function<void(const std::string&)>& native) {
    if (postgres) {
        // The notice is sent ahead of the exception, so the statement yields an informational
        // message as well as the error that has to be reported.
        native(
            "CREATE FUNCTION dbo.refuse() RETURNS trigger AS $$ BEGIN "
            "RAISE NOTICE 'checking %', NEW.acct; "
            "RAISE EXCEPTION 'account % is frozen', NEW.acct USING ERRCODE = 'P0001'; END $$ "
            "LANGUAGE plpgsql;"
            "CREATE TRIGGER frozen BEFORE UPDATE ON dbo.acct FOR EACH ROW WHEN (NEW.acct = 2) "
            "EXECUTE FUNCTION dbo.refuse()");
    } else {
        // ABORT undoes the failing statement but leaves SQLite's transaction open, so the earlier
        // update of account 1 is still pending until the rollback.
        native(
            "CREATE TRIGGER frozen BEFORE UPDATE ON acct WHEN NEW.acct = 2 BEGIN "
            "SELECT RAISE(ABORT, 'account 2 is frozen'); END");
    }
}

TEST_F(DbTest, ADriverErrorMidTransactionRaisesWithTheDriversRecordsAndRollsBack) {
    AddAcct(1, "10");
    AddAcct(2, "20");
    AddRefusingTrigger(IsPostgres(), [&](const std::string& sql) { Native(sql); });
    ASSERT_TRUE(db_->BeginTrans());
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    set.Edit();
    set.Balance = "11.00";
    ASSERT_TRUE(set.Update());
    set.m_strFilter = "Acct=2";
    // The same set moves on to account 2 inside the transaction, with the update of account 1 not
    // yet committed.
    set.Requery();
    set.Edit();
    set.Balance = "21.00";
    try {
        set.Update();
        FAIL() << "the trigger did not stop the update";
    } catch (const CDBException& e) {
        ASSERT_FALSE(e.Records().empty());
        EXPECT_NE(Records(e).find("frozen"), std::string::npos) << Records(e);
        EXPECT_NE(std::string(e.what()).find("frozen"), std::string::npos);
        EXPECT_FALSE(e.Context().empty());
        EXPECT_EQ(e.GetCategory(), CDBException::Category::Other) << Records(e);
    }
    // The first update went through, but the transaction is not whole any more.
    EXPECT_FALSE(db_->CommitTrans());
    // A refused commit leaves its reason in LastFailure and the transaction open: the caller still
    // has to roll back before beginning another.
    EXPECT_FALSE(db_->LastFailure().empty());
    EXPECT_TRUE(db_->InTransaction());
    EXPECT_TRUE(db_->Rollback());
    EXPECT_FALSE(db_->InTransaction());
    // Scalar reads outside db_, so it sees committed data only: 10 shows that the accepted 11.00
    // was undone too.
    EXPECT_DOUBLE_EQ(
        std::atof(Scalar("SELECT balance FROM " + Table("acct") + " WHERE acct = 1").c_str()), 10);
    // The connection goes on working after the rollback.
    set.m_strFilter = "Acct=1";
    set.Requery();
    EXPECT_EQ(set.GetRecordCount(), 1);
}

TEST_F(DbTest, EveryDiagnosticRecordIsCollected) {
    if (!IsPostgres()) {
        // sqliteodbc keeps one record per failure: asking for more must neither hang nor
        // invent records.
        try {
            db_->ExecuteSQL("SELECT * FROM no_such_table");
            FAIL();
        } catch (const CDBException& e) {
            EXPECT_EQ(e.Records().size(), 1u) << Records(e);
            EXPECT_NE(Records(e).find("no_such_table"), std::string::npos) << Records(e);
        }
        return;
    }
    // psqlODBC keeps one record too, but hands a long message out in pieces, one per record
    // number (and an empty piece after a message that fills the buffer): they make one record.
    try {
        // The text is 10 characters and then 5000 times y. Cut to 4095 bytes it holds at most 4085
        // of them, so the bound of 4000 below leaves room for a prefix from the driver.
        db_->ExecuteSQL("DO $$ BEGIN RAISE EXCEPTION 'the error %', repeat('y', 5000); END $$");
        FAIL();
    } catch (const CDBException& e) {
        ASSERT_EQ(e.Records().size(), 1u) << Records(e);
        EXPECT_EQ(e.Records()[0].sqlState, "P0001");
        const auto& m = e.Records()[0].message;
        // The driver itself keeps at most 4095 bytes of a message.
        EXPECT_GE(static_cast<size_t>(std::count(m.begin(), m.end(), 'y')), 4000u);
    }
    // A short error after the long one on the same connection must again give exactly one record,
    // with no piece of the earlier message left in it.
    try {
        db_->ExecuteSQL("SELECT * FROM no_such_table");
        FAIL();
    } catch (const CDBException& e) {
        ASSERT_EQ(e.Records().size(), 1u) << Records(e);
        EXPECT_EQ(e.SqlState(), "42P01");
    }
}

TEST_F(DbTest, AConnectionEndedByTheServerIsReportedAsLostWithoutACrash) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "no server connection to end";
    AddAcct(1, "10");
    ASSERT_TRUE(db_->BeginTrans());
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    set.Edit();
    set.Balance = "11.00";
    ASSERT_TRUE(set.Update());
    // The server has accepted the update but not committed it, so the loss falls between the write
    // and its commit.
    tdb_.TerminateOtherConnections();

    // The write is lost with the connection: the commit must not report success.
    EXPECT_FALSE(db_->CommitTrans());
    // CommitTrans returns false instead of throwing, so there is no exception to ask for a
    // category; it is worked out from the first record kept.
    ASSERT_FALSE(db_->LastFailure().empty());
    const auto& r = db_->LastFailure()[0];
    EXPECT_EQ(CDBException::CategoryOf(r.sqlState, r.nativeError),
              CDBException::Category::ConnectionLost)
        << r.sqlState << " " << r.message;
    EXPECT_DOUBLE_EQ(std::atof(Scalar("SELECT balance FROM " + Table("acct")).c_str()), 10);
    // The result is not checked, since the connection is already gone; the call only must not
    // throw.
    db_->Rollback();

    // The loss may surface in the re-run or when the rows are counted, so both calls are inside
    // the try.
    try {
        set.Requery();
        set.GetRecordCount();
        FAIL() << "the ended connection went unnoticed";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetCategory(), CDBException::Category::ConnectionLost) << Records(e);
    }
    // Closing the set and then the database must still work on the dead connection, without an
    // exception.
    set.Close();
    db_->Close();
    EXPECT_FALSE(db_->IsOpen());
}

TEST_F(DbTest, AReadOnAnEndedConnectionIsReportedAsLost) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "no server connection to end";
    AddAcct(1, "10");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open();
    tdb_.TerminateOtherConnections();
    try {
        set.Requery();
        FAIL() << "the ended connection went unnoticed";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetCategory(), CDBException::Category::ConnectionLost) << Records(e);
    }
    // Either call may be the one to notice the loss; if BeginTrans already fails, CommitTrans is
    // not called.
    EXPECT_FALSE(db_->BeginTrans() && db_->CommitTrans());
}

// The server ends both sessions of a workstation (as a restart or a failover does) and takes
// new ones at once. The first failure marks the connection lost whatever the driver reports of
// it (psqlODBC does not set SQL_ATTR_CONNECTION_DEAD until a statement failed, and then only for
// that connection), and has the other checked: each opens again before its next operation, and
// works. A session ended alone leaves its partner as it is after one round trip.
TEST_F(DbTest, ALostSessionIsFoundOnBothConnectionsBeforeTheNextOperation) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "no server connection to end";
    AddAcct(1, "10");
    auto update = Connect();
    db_->ShareLossWith(*update);
    const auto pid = [](CDatabase& c) {
        CRecordset rs(&c);
        rs.Open(CRecordset::snapshot, "SELECT pg_backend_pid() AS v");
        std::string v;
        rs.GetFieldValue("v", v);
        return v;
    };
    const std::string queryPid = pid(*db_), updatePid = pid(*update);
    tdb_.TerminateOtherConnections();
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    try {
        set.Open();
        FAIL() << "the ended session went unnoticed";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetCategory(), CDBException::Category::ConnectionLost) << Records(e);
    }
    EXPECT_TRUE(db_->IsMarkedLost());
    EXPECT_TRUE(db_->PrepareForOperation());
    EXPECT_TRUE(update->PrepareForOperation());  // checked, found lost, opened again
    EXPECT_NE(pid(*db_), queryPid);
    EXPECT_NE(pid(*update), updatePid);
    ASSERT_TRUE(update->BeginTrans());
    EXPECT_TRUE(update->CommitTrans());

    // Only the reading session ends: the other one is checked and kept.
    const std::string keptPid = pid(*update);
    Scalar("SELECT pg_terminate_backend(" + pid(*db_) + ")");
    EXPECT_THROW(set.Open(), CDBException);
    EXPECT_FALSE(update->PrepareForOperation());
    EXPECT_EQ(pid(*update), keptPid);
}

// A connection that lay idle past the idle limit is checked with one round trip before the
// operation, so a session the server ended meanwhile costs no failure; one used a moment ago is
// not checked (no round trip before every operation).
TEST_F(DbTest, AnIdleConnectionIsCheckedBeforeTheOperation) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "no server connection to end";
    kvtest::ScopedEnv env;
    env.Set("KOLVISAR_IDLE_CHECK_MS", "300");
    AddAcct(1, "10");
    tdb_.TerminateOtherConnections();
    EXPECT_FALSE(db_->PrepareForOperation());  // used just now: not checked
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(db_->PrepareForOperation());
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open();
    EXPECT_EQ(set.GetRecordCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(db_->PrepareForOperation());  // checked: alive
}

TEST_F(DbTest, AWriterHeldOffPastItsTimeoutIsAConflict) {
    AddAcct(1, "10");
    auto holder = Connect();
    ASSERT_TRUE(holder->BeginTrans());
    CAcctTbl held(holder.get());
    held.m_strFilter = "Acct=1";
    held.Open(CRecordset::dynaset);
    ASSERT_EQ(held.GetRecordCount(), 1);  // locks the row

    if (IsPostgres()) {
        // The lock limit is the transaction's own (SET LOCAL at its beginning).
        kvtest::ScopedEnv env;
        env.Set("KOLVISAR_LOCK_WAIT_MS", "200");
        ASSERT_TRUE(db_->BeginTrans());
        CAcctTbl set(db_.get());
        set.m_strFilter = "Acct=1";
        set.Open(CRecordset::dynaset);
        try {
            set.GetRecordCount();
            FAIL();
        } catch (const CDBException& e) {
            EXPECT_EQ(e.GetCategory(), CDBException::Category::TransactionConflict) << Records(e);
        }
        EXPECT_TRUE(db_->Rollback());
    } else {
        std::string connect = tdb_.ConnectString();
        const size_t at = connect.find("Timeout=");
        ASSERT_NE(at, std::string::npos);
        connect.replace(at, connect.find(';', at) - at, "Timeout=200");
        auto impatient = std::make_unique<CDatabase>();
        impatient->OpenEx(connect);
        EXPECT_FALSE(impatient->BeginTrans());
        ASSERT_FALSE(impatient->LastFailure().empty());
        const auto& r = impatient->LastFailure()[0];
        EXPECT_EQ(CDBException::CategoryOf(r.sqlState, r.nativeError),
                  CDBException::Category::TransactionConflict)
            << r.sqlState << " " << r.nativeError << " " << r.message;
    }
    EXPECT_TRUE(holder->Rollback());
}

// The query timeout holds for the reads of a read transaction, and for a statement outside a
// transaction: on PostgreSQL it lives in the transaction (SET LOCAL), never in the session, where
// a pooler's server connection would keep it for its other clients.
TEST_F(DbTest, QueryTimeoutEndsALongStatement) {
    if (!IsPostgres()) GTEST_SKIP() << "SQLite has no statement that sleeps";
    db_->SetQueryTimeout(1);
    for (bool inReadTransaction : {false, true}) {
        SCOPED_TRACE(inReadTransaction ? "in a read transaction" : "on its own");
        const auto start = std::chrono::steady_clock::now();
        try {
            std::optional<kv::db::ReadTransaction> read;
            if (inReadTransaction) read.emplace(*db_);
            CRecordset rs(db_.get());
            rs.Open(CRecordset::snapshot, "SELECT pg_sleep(30)");
            FAIL();
        } catch (const CDBException& e) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
            EXPECT_EQ(e.GetCategory(), CDBException::Category::TransactionConflict) << Records(e);
        }
        EXPECT_FALSE(db_->InTransaction());
    }
    CRecordset session(db_.get());
    session.Open(CRecordset::snapshot,
                 "SELECT reset_val AS v FROM pg_settings WHERE name = 'statement_timeout'");
    std::string value;
    session.GetFieldValue("v", value);
    EXPECT_EQ(value, "0");
}

TEST_F(DbTest, ConnectingToNothingFailsWithTheDriversRecordsAndNoPasswordTraced) {
    const std::string secret = "s3cret-Pa55";
    // Both strings carry the password, one as Password and the other as PWD, so each backend's run
    // covers a different keyword.
    std::string connect =
        IsPostgres()
            ? std::string("ODBC;Driver=") + KOLVISAR_PG_ODBC_DRIVER +
                  ";Servername=127.0.0.1;Port=1;Database=x;Username=u;Password=" + secret + ";"
            : std::string("ODBC;Driver=") + KOLVISAR_SQLITE_ODBC_DRIVER +
                  ";Database=/nonexistent/dir/x.db;NoCreat=1;PWD=" + secret + ";";
    kv::trace::SetEnabled(true);
    kv::db::SetCallTrace(true);  // every call and its context, the connection string included
    testing::internal::CaptureStderr();
    CDatabase db;
    db.SetLoginTimeout(5);
    try {
        db.OpenEx(connect);
        // FAIL would return from the test at once and leave stderr captured and tracing switched
        // on for the tests that follow.
        ADD_FAILURE() << "connected to nothing";
    } catch (const CDBException& e) {
        EXPECT_FALSE(e.Records().empty());
        if (IsPostgres()) {
            EXPECT_EQ(e.GetCategory(), CDBException::Category::ConnectionLost) << Records(e);
        }
        EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos);
    }
    const std::string trace = testing::internal::GetCapturedStderr();
    kv::db::SetCallTrace(false);
    kv::trace::SetEnabled(false);
    // Shows that the connect call was traced at all; without this, an empty trace would pass the
    // password check below.
    EXPECT_NE(trace.find("SQLDriverConnect"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(DbTest, TransactionCallsOutOfOrderReportFailure) {
    EXPECT_FALSE(db_->CommitTrans());
    EXPECT_FALSE(db_->Rollback());
    ASSERT_TRUE(db_->BeginTrans());
    // The refused second BeginTrans leaves the first transaction intact, so the commit after it
    // succeeds.
    EXPECT_FALSE(db_->BeginTrans());  // no nesting
    EXPECT_TRUE(db_->CommitTrans());
    // On a database never opened, BeginTrans reports failure by its result, while ExecuteSQL
    // throws.
    CDatabase closed;
    EXPECT_FALSE(closed.BeginTrans());
    EXPECT_THROW(closed.ExecuteSQL("SELECT 1"), CDBException);
}

TEST_F(DbTest, ClosingWithATransactionOpenUndoesIt) {
    AddAcct(1, "10");
    auto db = Connect();
    ASSERT_TRUE(db->BeginTrans());
    db->ExecuteSQL("UPDATE [dbo].[ACCT] SET [Balance]=99");
    db->Close();
    // The 99 was written but not committed before Close, so the balance is 10 again.
    EXPECT_DOUBLE_EQ(std::atof(Scalar("SELECT balance FROM " + Table("acct")).c_str()), 10);
}

}  // namespace
