// A connection used from two threads, and the watch of an operation from another thread: the
// contract of one thread inside a connection, and the cashier's Cancel of a statement that
// waits (for another connection's lock, or for a long statement of its own), on both backends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

#include "platform/db/Operation.h"
#include "platform/db/OperationWatch.h"
#include "platform/db/Transaction.h"
#include "platform/text/Trace.h"
#include "tests/db/DbFixture.h"
#include "tests/module/Capture.h"
#include "tests/module/Env.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs `work` on a thread of its own; Wait returns what it threw.
class Elsewhere {
  public:
    explicit Elsewhere(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              try {
                  work();
              } catch (...) {
                  error_ = std::current_exception();
              }
              done_ = true;
          }) {}
    ~Elsewhere() {
        if (thread_.joinable()) thread_.join();
    }
    bool Done() const { return done_; }
    std::exception_ptr Wait() {
        thread_.join();
        return error_;
    }

  private:
    std::exception_ptr error_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Until the connection has a call in flight (a statement waiting), at most five seconds.
bool UntilInCall(CDatabase& db) {
    const auto until = Clock::now() + 5s;
    while (!db.CurrentActivity().inCall) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class WatchTest : public DbTest {
  protected:
    void SetUp() override {
        // Locks wait 3 s, the driver's busy timeout with them (the connections are made after).
        env_.Set("KOLVISAR_LOCK_WAIT_MS", "3000");
        DbTest::SetUp();
        AddAcct(1, "10.00");
    }
    // Another connection holds account 1's row (SQLite: the database's write lock) until
    // Release.
    void Hold() {
        holder_ = tdb_.OpenNative();
        holder_->Exec(IsPostgres() ? "BEGIN; SELECT * FROM dbo.acct WHERE acct = 1 FOR UPDATE"
                                   : "BEGIN IMMEDIATE");
    }
    void Release() { holder_->Exec("ROLLBACK"); }
    // A statement that waits for the row Hold holds.
    static void Waits(CDatabase& db) {
        kv::db::Transaction t(db);
        db.ExecuteSQL("UPDATE [dbo].[ACCT] SET [Balance] = 11 WHERE [Acct] = 1");
        t.Commit();
    }

    kvtest::ScopedEnv env_;
    std::unique_ptr<kvtest::NativeDb> holder_;
};

TEST_F(WatchTest, ASecondThreadInsideAConnectionIsAClearErrorAndReachesNothing) {
    Hold();
    Elsewhere waiting([&] { Waits(*db_); });
    ASSERT_TRUE(UntilInCall(*db_));
    const auto expectRefused = [&](const char* what, const std::function<void()>& use) {
        try {
            use();
            ADD_FAILURE() << what << " ran from a second thread";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find("a second thread entered the connection"),
                      std::string::npos)
                << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
    };
    expectRefused("a statement", [&] { db_->ExecuteSQL("SELECT 1"); });
    expectRefused("a record set", [&] {
        CAcctTbl rs(db_.get());
        rs.Open();
    });
    expectRefused("a transaction", [&] { db_->BeginTrans(); });
    expectRefused("closing", [&] { db_->Close(); });
    Release();
    EXPECT_EQ(waiting.Wait(), nullptr);
    // Once the first thread has left, another may use the connection.
    CAcctTbl rs(db_.get());
    rs.Open();
    EXPECT_EQ(std::atof(std::string(rs.Balance).c_str()), 11.0);
}

// The cashier's Cancel of a statement that waits: on PostgreSQL the server ends the lock wait
// at once; SQLite interrupts a statement that runs, but its wait for the database's lock ends
// only at the lock limit (the driver's busy handler). Either way the failure is the Cancel's,
// nothing is written, and the connection goes on.
TEST_F(WatchTest, ACancelEndsTheWaitingStatementAsCancelled) {
    struct Case {
        const char* name;
        bool lockWait;
        std::chrono::milliseconds within;  // after the Cancel
    };
    const std::vector<Case> cases =
        IsPostgres()
            ? std::vector<Case>{{"a lock wait", true, 1000ms}, {"a long statement", false, 1000ms}}
            : std::vector<Case>{{"a lock wait: the lock limit", true, 4000ms},
                                {"a long statement", false, 1000ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lockWait) Hold();
        kv::db::OperationWatch watch({db_.get()}, 60s);
        Elsewhere work([&] {
            if (c.lockWait) return Waits(*db_);
            kv::db::RunReads(*db_, [&] {
                CRecordset rs(db_.get());
                rs.Open(CRecordset::snapshot,
                        IsPostgres() ? "SELECT pg_sleep(20) AS v"
                                     : "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                       "FROM n WHERE x < 1000000000) SELECT count(*) AS v FROM n");
            });
        });
        ASSERT_TRUE(UntilInCall(*db_));
        std::this_thread::sleep_for(200ms);
        const auto cancelled = Clock::now();
        ASSERT_TRUE(watch.Cancel());
        while (!work.Done() && Clock::now() - cancelled < 20s) {
            watch.Tick();
            std::this_thread::sleep_for(20ms);
        }
        const auto took = Clock::now() - cancelled;
        EXPECT_LT(took, c.within);
        std::exception_ptr error = work.Wait();
        ASSERT_NE(error, nullptr);
        try {
            std::rethrow_exception(error);
        } catch (const CDBException& e) {
            EXPECT_EQ(kv::db::AsInterruption(*db_, e).GetCategory(),
                      CDBException::Category::Cancelled)
                << e.what();
        }
        EXPECT_EQ(db_->GetInterruption(), CDatabase::Interruption::Cancelled);
        if (c.lockWait) Release();
        EXPECT_EQ(
            std::atof(Scalar("SELECT balance FROM " + Table("acct") + " WHERE acct = 1").c_str()),
            10.0);
        // The next operation, with a watch of its own, runs.
        kv::db::OperationWatch next({db_.get()}, 60s);
        db_->PrepareForOperation();
        db_->ExecuteSQL("UPDATE [dbo].[ACCT] SET [Name] = 'after' WHERE [Acct] = 1");
        EXPECT_EQ(db_->GetInterruption(), CDatabase::Interruption::None);
    }
}

// Nothing of an operation starts once it was cancelled or has passed its deadline; the
// connection's next operation runs.
TEST_F(WatchTest, NothingStartsAfterACancelOrTheDeadline) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "deadline");
        {
            kv::db::OperationWatch watch({db_.get()}, cancel ? 60s : 0ms);
            if (cancel) {
                ASSERT_TRUE(watch.Cancel());
            }
            watch.Tick();
            try {
                db_->ExecuteSQL("UPDATE [dbo].[ACCT] SET [Name] = 'no' WHERE [Acct] = 1");
                ADD_FAILURE() << "the statement ran";
            } catch (const CDBException& e) {
                EXPECT_EQ(e.GetCategory(), cancel ? CDBException::Category::Cancelled
                                                  : CDBException::Category::NotAnswering);
            }
            EXPECT_EQ(db_->GetInterruption(), cancel ? CDatabase::Interruption::Cancelled
                                                     : CDatabase::Interruption::NotAnswering);
            EXPECT_FALSE(db_->InTransaction());
            EXPECT_FALSE(db_->BeginTrans());
            EXPECT_EQ(db_->LastFailure().at(0).sqlState, cancel ? "HY008" : "HYT00");
        }
        kv::db::OperationWatch next({db_.get()}, 60s);
        db_->ExecuteSQL("UPDATE [dbo].[ACCT] SET [Name] = 'yes' WHERE [Acct] = 1");
    }
    EXPECT_EQ(Scalar("SELECT name FROM " + Table("acct") + " WHERE acct = 1"), "yes");
}

// At unixODBC's Threading level 3 a Cancel would wait behind the statement it is to cancel:
// a connection to such a driver says so on the trace. (unixODBC keeps what it read of the ini
// files for 20 s: the level is set before the first connect of the test program.)
TEST(WatchTrace, AThreadingLevelOf3IsNamedOnTheTrace) {
    kvtest::TestDatabase tdb;
    kvtest::TempDir dir;
    kvtest::WriteFile(dir / "odbcinst.ini", "[ODBC]\nThreading = 3\n", 0600);
    kvtest::ScopedEnv env;
    env.Set("ODBCSYSINI", dir.path()).Unset("ODBCINSTINI");
    const bool traced = kv::trace::Enabled();
    kv::trace::SetEnabled(true);
    std::string trace;
    {
        kvtest::CapturedOutput output;
        CDatabase db;
        db.OpenEx(tdb.ConnectString());
        trace = output.Err();
    }
    kv::trace::SetEnabled(traced);
    EXPECT_NE(trace.find("unixODBC's Threading level for this connection's driver is 3"),
              std::string::npos)
        << trace;
}

}  // namespace
