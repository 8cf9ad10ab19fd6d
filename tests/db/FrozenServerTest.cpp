// A server that stops answering, from outside the module's process: the test's own cluster
// frozen with SIGSTOP (its kernel still acknowledges every packet, so no TCP timeout fires).
// The watch gives the waiting call up from the client side at the deadline, or a second after
// a Cancel (whose own request to the frozen server waits as long); the connection is freed and
// opened again once the server has woken. A wait for another workstation's lock keeps its own
// limit and reason.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Operation.h"
#include "platform/db/OperationWatch.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "tests/module/Env.h"
#include "tests/support/PgCluster.h"
#include "tests/support/ThreadsEnded.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class FrozenServer : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.Set("KOLVISAR_LOCK_WAIT_MS", "2000");
        env_.Set("KOLVISAR_CONNECT_TIMEOUT_MS", "2000");
        server_.Start();
        db_ = std::make_unique<kvtest::TestDatabase>(server_.Server());
        db_->Exec(
            "CREATE TABLE dbo.t(k integer primary key, v integer); INSERT INTO dbo.t "
            "VALUES (1, 1)");
        connection_.OpenEx(db_->ConnectString());
    }
    void TearDown() override { server_.Thaw(); }

    // Runs `work` on a thread while the test's thread ticks `watch`, until the work has
    // ended and the watch's helper too (at most 30 s); returns how long that took and what the
    // work threw.
    struct Ended {
        std::chrono::milliseconds after{0};
        std::exception_ptr error;
    };
    Ended RunWatched(kv::db::OperationWatch& watch, const std::function<void()>& work,
                     const std::function<void(Clock::duration)>& meanwhile = {}) {
        std::atomic<bool> done{false};
        Ended ended;
        const auto start = Clock::now();
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                ended.error = std::current_exception();
            }
            done = true;
        });
        while ((!done || watch.CancelInFlight()) && Clock::now() - start < 30s) {
            watch.Tick();
            if (meanwhile) meanwhile(Clock::now() - start);
            std::this_thread::sleep_for(20ms);
        }
        worker.join();
        ended.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        return ended;
    }

    void ExpectWorksAgain() {
        server_.Thaw();
        kv::db::OperationWatch next({&connection_}, 30s);
        EXPECT_TRUE(connection_.PrepareForOperation());  // opened again
        CRecordset rs(&connection_);
        rs.Open(CRecordset::snapshot, "SELECT [v] FROM [dbo].[t] WHERE [k] = 1");
        std::string v;
        rs.GetFieldValue(short{0}, v);
        EXPECT_EQ(v, "1");
    }

    kvtest::ScopedEnv env_;
    kvtest::PgCluster server_;
    std::unique_ptr<kvtest::TestDatabase> db_;
    CDatabase connection_;
};

std::string Reason(const std::exception_ptr& error, const CDatabase& db) {
    try {
        std::rethrow_exception(error);
    } catch (const CDBException& e) {
        return kv::db::AsInterruption(db, e).what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

CDBException::Category CategoryOf(const std::exception_ptr& error, const CDatabase& db) {
    try {
        std::rethrow_exception(error);
    } catch (const CDBException& e) {
        return kv::db::AsInterruption(db, e).GetCategory();
    } catch (...) {
        return CDBException::Category::Other;
    }
}

// The statement of a write transaction on the frozen server: given up at the deadline, the
// connection freed, the server's row untouched once it wakes.
TEST_F(FrozenServer, TheDeadlineGivesTheWaitingCallUp) {
    // Frozen first: the deadline counts from the watch, the test's clock from just after it.
    server_.Freeze();
    kv::db::OperationWatch watch({&connection_}, 1500ms);
    const Ended ended = RunWatched(watch, [&] {
        kv::db::Transaction t(connection_);
        connection_.ExecuteSQL("UPDATE [dbo].[t] SET [v] = 2 WHERE [k] = 1");
        t.Commit();
    });
    ASSERT_NE(ended.error, nullptr);
    EXPECT_GE(ended.after, 1500ms);
    EXPECT_LT(ended.after, 3500ms);
    EXPECT_EQ(CategoryOf(ended.error, connection_), CDBException::Category::NotAnswering)
        << Reason(ended.error, connection_);
    EXPECT_EQ(connection_.GetInterruption(), CDatabase::Interruption::NotAnswering);
    EXPECT_TRUE(connection_.IsUnreachable());
    connection_.CloseAbandoned();
    EXPECT_FALSE(connection_.IsOpen());
    ExpectWorksAgain();
    EXPECT_EQ(db_->Scalar("SELECT v FROM dbo.t WHERE k = 1"), "1");
}

// The Cancel of a statement on the frozen server: psqlODBC's cancel request waits for the
// frozen server too; a second later the call and the request are both given up, and no thread
// stays behind.
TEST_F(FrozenServer, ACancelThatCannotReachTheServerEndsASecondLater) {
    const int threadsBefore = kvtest::ThreadCount();
    std::chrono::milliseconds cancelledAt{0};
    {
        kv::db::OperationWatch watch({&connection_}, 60s);
        server_.Freeze();
        const Ended ended = RunWatched(
            watch,
            [&] {
                kv::db::RunReads(connection_, [&] {
                    CRecordset rs(&connection_);
                    rs.Open(CRecordset::snapshot, "SELECT [v] FROM [dbo].[t]");
                });
            },
            [&](Clock::duration since) {
                if (cancelledAt.count() == 0 && since >= 500ms) {
                    cancelledAt = std::chrono::duration_cast<std::chrono::milliseconds>(since);
                    EXPECT_TRUE(watch.Cancel());
                }
            });
        ASSERT_NE(ended.error, nullptr);
        EXPECT_LT(ended.after - cancelledAt, 2500ms);
        EXPECT_EQ(CategoryOf(ended.error, connection_), CDBException::Category::Cancelled)
            << Reason(ended.error, connection_);
        EXPECT_FALSE(watch.CancelInFlight());
    }
    EXPECT_EQ(kvtest::ThreadCount(), threadsBefore);
    connection_.CloseAbandoned();
    ExpectWorksAgain();
}

// A statement that waits for another connection's lock on a live server is not given up at
// the deadline: it ends at the lock limit, with the lock's reason.
TEST_F(FrozenServer, ALockWaitKeepsItsOwnLimitAndReason) {
    auto holder = db_->OpenNative();
    holder->Exec("BEGIN; SELECT * FROM dbo.t WHERE k = 1 FOR UPDATE");
    kv::db::OperationWatch watch({&connection_}, 500ms);
    const Ended ended = RunWatched(watch, [&] {
        kv::db::Transaction t(connection_);
        connection_.ExecuteSQL("UPDATE [dbo].[t] SET [v] = 2 WHERE [k] = 1");
        t.Commit();
    });
    holder->Exec("ROLLBACK");
    ASSERT_NE(ended.error, nullptr);
    EXPECT_GE(ended.after, 1900ms);
    EXPECT_EQ(CategoryOf(ended.error, connection_), CDBException::Category::TransactionConflict)
        << Reason(ended.error, connection_);
    EXPECT_EQ(connection_.GetInterruption(), CDatabase::Interruption::None);
    EXPECT_FALSE(connection_.IsUnreachable());
}

}  // namespace
