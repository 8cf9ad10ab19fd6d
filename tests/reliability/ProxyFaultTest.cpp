// The connection to the server is cut in the middle of a merge, by a forwarding socket of the
// tests' own between psqlODBC and the server (tests/support/CutProxy.h): right after the merge's
// COMMIT reached the server and before its reply came back, before the COMMIT reached it, with
// no server to reach afterwards, and at random byte counts. The merge reports what it finds on
// the connection it opens again: success when its receipts are there, failure when they are
// not, and an unknown outcome with the receipt numbers to look for when it cannot reconnect;
// and the books always agree with what it reported.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <thread>

#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/module/Env.h"
#include "tests/reliability/Bank.h"
#include "tests/support/CutProxy.h"

namespace kvrel {
namespace {

using kv::text::Format;

class ProxyFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        if (db_.backend() != kvtest::Backend::PostgreSQL)
            GTEST_SKIP() << "SQLite has no connection to cut";
        // A server that cannot be reached again is looked for a few seconds, not the 90 s a
        // failover may take.
        env_.Set("KOLVISAR_OUTCOME_CHECK_MS", "3000");
        CDatabase setup;
        setup.OpenEx(db_.ConnectString());
        plan_ = SeedBank(setup, {.guests = 6, .postingsPerGuest = 30}, 1515);
        opening_ = Ledger::Read(db_.Native());
        const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
        proxy_ = std::make_unique<kvtest::CutProxy>(pg.host, std::stoi(pg.port));
        // The test's connection string, its port the proxy's.
        throughProxy_ = std::regex_replace(db_.ConnectString(), std::regex("Port=[0-9]+;"),
                                           "Port=" + std::to_string(proxy_->Port()) + ";");
    }

    // A workstation through the proxy with a merge ready: one to four rows of random rooms
    // towards a random target.
    std::unique_ptr<Workstation> Ready(const std::string& clerk) {
        auto ws = std::make_unique<Workstation>(throughProxy_);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const BankTarget& t = plan_.targets[rng_() % plan_.targets.size()];
            const std::string rooms = plan_.rooms[rng_() % plan_.rooms.size()] + "," +
                                      plan_.rooms[rng_() % plan_.rooms.size()];
            if (ws->Load(HostFor(t, t.folios[0], clerk), rooms, TickSome(rng_))) return ws;
        }
        ADD_FAILURE() << "nothing to tick";
        return ws;
    }

    // The server has ended every other connection to the database (a cut one may still be
    // finishing its COMMIT).
    void WaitForOtherConnectionsToEnd() {
        for (int i = 0; i < 3000; ++i) {
            if (db_.Scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid()") == "0")
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string left;
        for (const kvtest::Row& r : db_.Query(
                 "SELECT pid, state, wait_event_type, wait_event, left(query, 60) FROM "
                 "pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()"))
            for (const auto& v : r) left += (v ? *v : "NULL") + " | ";
        FAIL() << "a cut connection's server process did not end: " << left;
    }

    // Whether the merge with this clerk is in the database (every row it writes names it).
    bool InTheDatabase(const std::string& clerk) {
        return db_.Scalar("SELECT COUNT(*) FROM receipt WHERE clerk = '" + clerk + "'") != "0";
    }

    // The books against the opening plus the merges that are in the database.
    void ExpectTheBooks() {
        Ledger expected = opening_;
        for (const MergeRecord& m : merges_) {
            if (!m.ok) continue;
            EXPECT_EQ(expected.Expect(m), "") << m.clerk;
        }
        for (const std::string& d : expected.Differences(Ledger::Read(db_.Native())))
            ADD_FAILURE() << d;
        BookCheck books;
        CheckBooks(db_.Native(), merges_, plan_.seededPostings, books);
        EXPECT_TRUE(books.violations.empty()) << books.violations.front();
        checks_ += books.checks;
    }

    kvtest::ScopedEnv env_;
    kvtest::TestDatabase db_;
    BankPlan plan_;
    Ledger opening_;
    std::unique_ptr<kvtest::CutProxy> proxy_;
    std::string throughProxy_;
    std::mt19937 rng_{20261222};
    std::vector<MergeRecord> merges_;
    int checks_ = 0;
};

TEST_F(ProxyFaults, ACommitCutAtEachMomentIsReportedAsItEnded) {
    struct Case {
        const char* name;
        bool forward;        // the COMMIT reaches the server
        bool serverGone;     // no new connection reaches it afterwards
        bool reported;       // what the merge returns
        const char* reason;  // UTF-8, the start of the cashier's line ("" after success)
        bool committed;      // what the database holds
    };
    const Case cases[] = {
        {"the reply to COMMIT is lost", true, false, true, "", true},
        {"the COMMIT never reaches the server", false, false, false,
         "与数据库的连接在提交时断开，合帐没有完成", false},
        {"the reply is lost and the server cannot be reached again", true, true, false,
         "与数据库的连接在提交时断开，合帐结果未知：请在收款单中查找单号 ", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clerk = Format("X%d", n++);
        auto ws = Ready(clerk);
        const int cutsBefore = proxy_->Cuts();
        proxy_->CutAtClientText("COMMIT", c.forward);
        proxy_->RefuseNew(c.serverGone);
        MergeRecord m = ws->Merge();
        proxy_->RefuseNew(false);
        ws.reset();
        WaitForOtherConnectionsToEnd();
        EXPECT_EQ(proxy_->Cuts(), cutsBefore + 1);
        EXPECT_EQ(m.ok, c.reported) << m.error;
        EXPECT_EQ(kv::text::Utf8FromGbk(m.reason).rfind(c.reason, 0), 0u)
            << kv::text::Utf8FromGbk(m.reason);
        EXPECT_EQ(InTheDatabase(clerk), c.committed);
        if (c.serverGone) {
            // The numbers the cashier is told to look for are the merge's receipts.
            std::smatch numbers;
            const std::string text = kv::text::Utf8FromGbk(m.reason);
            ASSERT_TRUE(std::regex_search(text, numbers, std::regex("单号 ([0-9,]+)")));
            EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM receipt WHERE clerk = '" + clerk +
                                 "' AND invoice IN (" + numbers[1].str() + ")"),
                      db_.Scalar("SELECT COUNT(*) FROM receipt WHERE clerk = '" + clerk + "'"));
        }
        m.ok = InTheDatabase(clerk);
        merges_.push_back(m);
    }
    ExpectTheBooks();
}

// Cuts at random byte counts within the merge's traffic (bounded): whatever the moment, the
// outcome is known after the reconnection and the books agree with it.
TEST_F(ProxyFaults, CutsAtRandomByteCountsLeaveBooksThatAgreeWithTheOutcome) {
    // The traffic of one merge, uncut.
    auto first = Ready("R-size");
    const long long before = proxy_->BytesForwarded();
    MergeRecord sized = first->Merge();
    ASSERT_TRUE(sized.ok) << sized.error;
    merges_.push_back(sized);
    const long traffic = static_cast<long>(proxy_->BytesForwarded() - before);
    first.reset();

    const int cuts = 16;
    int succeeded = 0, failed = 0, unknown = 0;
    for (int k = 0; k < cuts; ++k) {
        const std::string clerk = Format("R%02d", k);
        auto ws = Ready(clerk);
        const long at = static_cast<long>(rng_() % static_cast<unsigned long>(traffic));
        SCOPED_TRACE(Format("cut after %ld of about %ld bytes", at, traffic));
        proxy_->CutAfterBytes(at);
        MergeRecord m = ws->Merge();
        proxy_->CutAfterBytes(1L << 40);  // a cut the merge did not reach is spent here
        ws.reset();
        WaitForOtherConnectionsToEnd();
        const bool there = InTheDatabase(clerk);
        if (kv::text::Utf8FromGbk(m.reason).find("结果未知") != std::string::npos) {
            ++unknown;
        } else {
            EXPECT_EQ(m.ok, there) << m.error;
            m.ok ? ++succeeded : ++failed;
        }
        m.ok = there;
        merges_.push_back(m);
    }
    EXPECT_EQ(unknown, 0) << "the proxy lets the reconnection through";
    ExpectTheBooks();
    std::printf(
        "[proxy %s] %d merges cut at random byte counts of about %ld bytes each: %d reported "
        "success, %d failure, %d unknown; books as reported, %d invariants checked\n",
        kvtest::BackendName(db_.backend()), cuts, traffic, succeeded, failed, unknown, checks_);
}

}  // namespace
}  // namespace kvrel
