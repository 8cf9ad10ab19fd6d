// Two workstations at once: row locks against lost updates, generated keys of concurrent
// additions, reads that never wait for a merge.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/text/Amount.h"
#include "tests/db/DbFixture.h"

namespace {

using namespace std::chrono_literals;

// The merge's read-modify-write of a balance: inside a transaction, a keyed dynaset re-run,
// the balance read, raised by 10 and written back. `locked` is signalled once the row is read
// (and so locked); the transaction then waits for `release` before it writes.
void AddTen(CDatabase& db, std::string& seen, std::promise<void>* locked = nullptr,
            std::shared_future<void> release = {}) {
    ASSERT_TRUE(db.BeginTrans());
    CAcctTbl set(&db);
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    set.m_strFilter = "Acct=1";
    set.Requery();
    ASSERT_GT(set.GetRecordCount(), 0);
    seen = set.Balance;
    if (locked) locked->set_value();
    if (release.valid()) release.wait();
    set.Edit();
    set.Balance = kv::text::FormatAmount(kv::text::ReadAmount(set.Balance) + 10);
    ASSERT_TRUE(set.Update());
    set.Close();
    ASSERT_TRUE(db.CommitTrans());
}

TEST_F(DbTest, ALockingReRunWaitsForTheOtherTransactionAndNoUpdateIsLost) {
    AddAcct(1, "100.00");
    auto first = Connect();
    auto second = Connect();
    auto reader = Connect();

    std::promise<void> locked, release;
    std::string firstSaw, secondSaw;
    std::thread a([&] { AddTen(*first, firstSaw, &locked, release.get_future().share()); });
    locked.get_future().wait();

    std::atomic<bool> secondDone{false};
    std::thread b([&] {
        AddTen(*second, secondSaw);
        secondDone = true;
    });
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(secondDone) << "the second re-run did not wait for the lock";

    // A read on another connection does not wait for the lock and sees the committed value.
    CAcctTbl read(reader.get());
    read.m_strFilter = "Acct=1";
    read.Open();
    EXPECT_DOUBLE_EQ(kv::text::ReadAmount(read.Balance), 100);

    release.set_value();
    a.join();
    b.join();
    EXPECT_DOUBLE_EQ(kv::text::ReadAmount(firstSaw), 100);
    EXPECT_DOUBLE_EQ(kv::text::ReadAmount(secondSaw),
                     110);  // the committed balance, not a stale one
    EXPECT_DOUBLE_EQ(std::atof(Scalar("SELECT balance FROM " + Table("acct")).c_str()), 120);
}

TEST_F(DbTest, ManyConcurrentIncrementsAllCount) {
    AddAcct(1, "0");
    constexpr int kThreads = 4, kEach = 10;
    std::vector<std::unique_ptr<CDatabase>> dbs;
    for (int i = 0; i < kThreads; ++i) dbs.push_back(Connect());
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n) {
                std::string seen;
                AddTen(*dbs[i], seen);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_DOUBLE_EQ(std::atof(Scalar("SELECT balance FROM " + Table("acct")).c_str()),
                     10.0 * kThreads * kEach);
}

TEST_F(DbTest, ADynasetOutsideATransactionLocksNothing) {
    AddAcct(1, "5");
    auto other = Connect();
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    ASSERT_EQ(set.GetRecordCount(), 1);
    std::string seen;
    AddTen(*other, seen);  // would wait forever if the row were locked
    EXPECT_DOUBLE_EQ(std::atof(Scalar("SELECT balance FROM " + Table("acct")).c_str()), 15);
}

// Each connection adds rows and reads its own back with MoveLast, while the other adds too.
void AddAndReadBack(CDatabase& db, int owner, int count, std::vector<int>& keys) {
    CTicketTbl set(&db);
    set.Open(CRecordset::dynaset);
    for (int i = 0; i < count; ++i) {
        set.AddNew();
        set.Acct = owner;
        set.Name = "row " + std::to_string(i);
        ASSERT_TRUE(set.Update());
        const int key = set.Serial;
        set.MoveLast();
        ASSERT_EQ(set.Serial, key);
        ASSERT_EQ(set.Acct, owner);
        ASSERT_EQ(set.Name, "row " + std::to_string(i));
        keys.push_back(key);
    }
}

TEST_F(DbTest, ConcurrentAdditionsEachGetTheirOwnKey) {
    auto first = Connect();
    auto second = Connect();
    std::vector<int> firstKeys, secondKeys;
    std::thread a([&] { AddAndReadBack(*first, 1, 40, firstKeys); });
    std::thread b([&] { AddAndReadBack(*second, 2, 40, secondKeys); });
    a.join();
    b.join();
    ASSERT_EQ(firstKeys.size(), 40u);
    ASSERT_EQ(secondKeys.size(), 40u);
    for (int k : firstKeys)
        EXPECT_EQ(
            Scalar("SELECT acct FROM " + Table("ticket") + " WHERE serial = " + std::to_string(k)),
            "1");
    for (int k : secondKeys)
        EXPECT_EQ(
            Scalar("SELECT acct FROM " + Table("ticket") + " WHERE serial = " + std::to_string(k)),
            "2");
}

TEST_F(DbTest, InterleavedAdditionsInsideTransactionsEachGetTheirOwnKey) {
    if (!IsPostgres())
        GTEST_SKIP() << "SQLite has one writer at a time: its transactions cannot interleave";
    auto first = Connect();
    auto second = Connect();
    ASSERT_TRUE(first->BeginTrans());
    ASSERT_TRUE(second->BeginTrans());
    CTicketTbl a(first.get()), b(second.get());
    a.Open(CRecordset::dynaset);
    b.Open(CRecordset::dynaset);
    for (int i = 0; i < 5; ++i) {
        a.AddNew();
        a.Acct = 1;
        ASSERT_TRUE(a.Update());
        b.AddNew();
        b.Acct = 2;
        ASSERT_TRUE(b.Update());
        a.MoveLast();
        b.MoveLast();
        EXPECT_EQ(a.Acct, 1);
        EXPECT_EQ(b.Acct, 2);
        EXPECT_NE(a.Serial, b.Serial);
    }
    ASSERT_TRUE(second->CommitTrans());
    ASSERT_TRUE(first->Rollback());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("ticket") + " WHERE acct = 1"), "0");
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("ticket") + " WHERE acct = 2"), "5");
}

}  // namespace
