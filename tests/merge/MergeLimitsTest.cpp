// No endless wait: a merge meets another workstation's lock, a deadlock with it, or a server
// that answers too slowly, and fails whole with the reason, within limits the tests shorten
// (KOLVISAR_LOCK_WAIT_MS, KOLVISAR_STATEMENT_TIMEOUT_MS) so that nothing waits 15 or 60 s.
#include <chrono>
#include <thread>

#include "platform/text/Format.h"
#include "tests/merge/MergeHotel.h"
#include "tests/module/Env.h"

namespace mergetest {
namespace {

using kv::text::Format;

const std::vector<std::string> kMany = {"R1", "PAY1", "R3", "押金1234"};
const char* const kHeldElsewhere = "其他工作站正在使用这些帐户，请稍后再试";

class MergeLimits : public MergeHotel {
  protected:
    bool Server() const { return db_.backend() == kvtest::Backend::PostgreSQL; }
    // Whether the server connection with this process id waits for a lock.
    bool WaitsForALock(const std::string& pid) {
        return db_.Scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid +
                          " AND wait_event_type = 'Lock'") == "1";
    }
    static std::string BackendPid(CDatabase& db) {
        CRecordset rs(&db);
        rs.Open(CRecordset::snapshot, "SELECT pg_backend_pid() AS pid");
        std::string pid;
        rs.GetFieldValue("pid", pid);
        return pid;
    }
    kvtest::ScopedEnv env_;
};

// Another workstation holds the target folio's row (PostgreSQL) or the database's write lock
// (SQLite): the merge gives up after the lock limit, changes nothing and says why; once the
// lock is let go the same connections merge.
TEST_F(MergeLimits, LockHeldElsewhereFailsWholeAndSaysWho) {
    env_.Set("KOLVISAR_LOCK_WAIT_MS", "300");
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, kMany));
    auto holder = db_.OpenNative();
    holder->Exec(Server() ? "BEGIN; SELECT 1 FROM folio WHERE gstacct = 501 FOR UPDATE"
                          : "BEGIN IMMEDIATE");
    const std::string before = db_.Dump(MergeTableNames());

    Outcome held = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    EXPECT_FALSE(held.ok);
    EXPECT_EQ(held.reason, kHeldElsewhere) << held.error;
    EXPECT_FALSE(ws->update->InTransaction());
    holder->Exec("ROLLBACK");
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);

    ASSERT_TRUE(LoadAndTick(*ws, kMany));
    Outcome merged = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    EXPECT_TRUE(merged.ok) << merged.error;
}

// Two workstations wait for each other: the server ends one of them, the merge rolls back whole
// and says so, and the other goes on.
TEST_F(MergeLimits, DeadlockRollsBackWholeAndSaysSo) {
    if (!Server()) GTEST_SKIP() << "SQLite's write lock leaves no room for a deadlock";
    env_.Set("KOLVISAR_LOCK_WAIT_MS", "10000");  // longer than the server's deadlock check (1 s)
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, kMany));
    const std::string mergePid = BackendPid(*ws->update);
    auto other = db_.OpenNative();
    // The server ends the first waiter whose deadlock check runs: the other's runs much later,
    // so that the merge is the one ended however the machine schedules the two.
    other->Exec("SET deadlock_timeout = '60s'");
    other->Exec("BEGIN; UPDATE folio SET debit = debit WHERE gstacct = 501 AND code = 'A'");
    const std::string before = db_.Dump(MergeTableNames());

    Outcome outcome;
    std::thread merge([&] { outcome = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五")); });
    // The merge holds its postings and waits for the folio; the other takes a posting it holds.
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
        waiting = WaitsForALock(mergePid);
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waiting);
    std::string otherError;
    try {
        other->Exec(Format("UPDATE trans SET refer = refer WHERE serial = %d", Serial("R1")));
    } catch (const std::exception& e) {
        otherError = e.what();
    }
    merge.join();
    other->Exec("ROLLBACK");

    EXPECT_EQ(otherError, "") << "the server ended the other transaction, not the merge";
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("40P01"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.reason, "与其他工作站的操作互相等待（死锁），已全部撤销，请重试");
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);
}

// A server that answers too slowly (a trigger that sleeps past the statement limit) ends the
// merge whole with its reason.
TEST_F(MergeLimits, StatementPastTheLimitFailsWhole) {
    if (!Server()) GTEST_SKIP() << "SQLite runs in the process: there is no server to wait for";
    env_.Set("KOLVISAR_STATEMENT_TIMEOUT_MS", "200");
    AddTrigger("BEFORE", "UPDATE", "folio", "NEW.gstacct = 501", "", "PERFORM pg_sleep(5);");
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, kMany));
    const std::string before = db_.Dump(MergeTableNames());

    Outcome outcome = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("57014"), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.reason, "数据库服务器响应太慢，操作已全部撤销");
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);
}

}  // namespace
}  // namespace mergetest
