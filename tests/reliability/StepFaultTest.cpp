// Faults at every write step of a merge, one step after the other: the server ends the merge's
// connection there (pg_terminate_backend from a trigger), or the statement fails with an error.
// Each time nothing of the merge remains, the merge reports failure with the server's
// diagnostics on the trace channel, and the next workstation's merge works; the first k with
// no fault left is the number of write steps, which must be the merge's own count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Format.h"
#include "platform/text/Trace.h"
#include "tests/reliability/Bank.h"
#include "tests/reliability/Child.h"
#include "tests/support/TestDatabase.h"

namespace kvrel {
namespace {

using kv::text::Format;

const std::vector<std::string> kMergeTables = {"trans",      "folio",      "receipt",
                                               "gstprofile", "grpprofile", "tamain"};

class StepFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        CDatabase setup;
        setup.OpenEx(db_.ConnectString());
        plan_ = SeedBank(setup, {.guests = 3, .postingsPerGuest = 12}, 77);
        opening_ = Ledger::Read(db_.Native());
        InstallStepFaults(db_);
        kv::trace::SetEnabled(true);
    }
    void TearDown() override { kv::trace::SetEnabled(false); }

    // The write steps of a merge, counted by the row triggers: per batch its receipt, each
    // posting's rewrite and copy, the summary, the receipt's completion and the source folio
    // (rows of the merge's set-based statements, so that a fault at any row fails its whole
    // statement); per source account with a net change its profile; the target folio; the
    // target profile when anything was ticked and the kind keeps one.
    static int WriteSteps(const MergeRecord& m) {
        std::map<int32_t, int64_t> net;
        for (const MovedItem& i : m.items) net[i.gstAcct] += i.Signed();
        int steps = m.Batches() * 4 + static_cast<int>(m.items.size()) * 2 + 1;
        for (const auto& [acct, cents] : net) steps += cents != 0;
        if ((m.debitCents || m.creditCents) && m.kind >= 0) ++steps;
        return steps;
    }

    // Runs the merge into `target` with a fault at step 1, 2, ... until a merge gets through.
    // share: which sixth of the listed rows is ticked, so that each target gets postings of
    // every source account and folio.
    void FaultEveryStep(const BankTarget& target, int share, Fault how) {
        auto ticks = [share](std::size_t rows) {
            std::vector<bool> ticked(rows);
            for (std::size_t i = 0; i < rows; ++i) ticked[i] = static_cast<int>(i % 6) == share;
            return ticked;
        };
        const bool terminate = how == Fault::Terminate;
        for (int k = 1;; ++k) {
            ASSERT_LT(k, 500) << "the merge never got through";
            FaultAtStep(db_, k, how);
            Workstation ws(db_.ConnectString());
            const std::string clerk = Format("F%d-%d", target.acct, k);
            ASSERT_TRUE(ws.Load(HostFor(target, "A", clerk), "101,102,103", ticks));
            const std::string before = db_.Dump(kMergeTables);

            CapturedStderr trace;
            MergeRecord m = ws.Merge();
            const std::string traced = trace.Text();
            merges_.push_back(m);
            if (m.ok) {
                // k - 1 steps were faulted one by one: every write step of the merge.
                EXPECT_EQ(k - 1, WriteSteps(m)) << "merge into " << target.acct;
                expected_.Expect(m);
                break;
            }
            ++faults_;
            SCOPED_TRACE(
                Format("target %d kind %d, fault at step %d", target.acct, target.kind, k));
            EXPECT_EQ(db_.Dump(kMergeTables), before) << "the failed merge left rows behind";
            EXPECT_NE(m.error, "");
            // The failure and the server's own words reach the trace.
            EXPECT_NE(traced.find("kolvisar: merge failed"), std::string::npos) << traced;
            if (terminate)
                EXPECT_NE(traced.find("terminating connection"), std::string::npos) << traced;
            else
                EXPECT_NE(traced.find("kv step fault"), std::string::npos) << traced;
            // Only a PostgreSQL run has a server password to leak (and a server to ask for it).
            if (db_.backend() == kvtest::Backend::PostgreSQL) {
                EXPECT_EQ(traced.find(kvtest::PgServer::FromEnvironment().password),
                          std::string::npos);
            }

            if (terminate) {
                // The same workstation again, its list loaded again: the merge opens its lost
                // connection again first, reaches the server and meets the same fault, whole.
                ASSERT_TRUE(ws.Load(HostFor(target, "A", clerk), "101,102,103", ticks));
                CapturedStderr againTrace;
                MergeRecord again = ws.Merge();
                const std::string againTraced = againTrace.Text();
                EXPECT_FALSE(again.ok);
                EXPECT_NE(againTraced.find("db: reconnecting"), std::string::npos) << againTraced;
                EXPECT_NE(againTraced.find("terminating connection"), std::string::npos)
                    << againTraced;
                EXPECT_EQ(db_.Dump(kMergeTables), before);
            }
        }
    }

    void CheckTheBooks() {
        EXPECT_TRUE(expected_.Differences(Ledger::Read(db_.Native())).empty());
        BookCheck books;
        CheckBooks(db_.Native(), merges_, plan_.seededPostings, books);
        EXPECT_TRUE(books.violations.empty()) << books.violations.front();
        std::printf(
            "[step faults %s] %d merges failed at a faulted write step, %zu got "
            "through; %d invariants checked\n",
            kvtest::BackendName(db_.backend()), faults_, merges_.size() - faults_, books.checks);
    }

    // One target of each way the target profile is kept: guest, group, company, none.
    void FaultEveryStepOfEveryKind(Fault how) {
        expected_ = opening_;
        int share = 0;
        for (const BankTarget& t : plan_.targets)
            if (t.acct != plan_.targets[0].acct &&
                (t.kind == 0 || t.kind == 1 || t.kind == 2 || t.kind < 0))
                FaultEveryStep(t, share++, how);
        EXPECT_EQ(share, 4);
        CheckTheBooks();
    }

    kvtest::TestDatabase db_;
    BankPlan plan_;
    Ledger opening_;
    Ledger expected_;
    std::vector<MergeRecord> merges_;
    int faults_ = 0;
};

TEST_F(StepFaults, ServerEndsTheConnectionAtEachWriteStep) {
    if (!kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "needs a database server whose connections can be ended";
    FaultEveryStepOfEveryKind(Fault::Terminate);
}

TEST_F(StepFaults, StatementFailsAtEachWriteStep) {
    FaultEveryStepOfEveryKind(Fault::Raise);
}

// The connection ends while the commit runs (a deferred trigger fires at commit): the commit
// reports no success, the merge reports failure, and nothing remains.
TEST_F(StepFaults, ConnectionEndsDuringTheCommit) {
    if (!kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "needs a database server whose connections can be ended";
    db_.Exec(
        "CREATE FUNCTION kv_end() RETURNS trigger AS $$ BEGIN PERFORM "
        "pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$ LANGUAGE plpgsql");
    db_.Exec(
        "CREATE CONSTRAINT TRIGGER kv_at_commit AFTER INSERT ON receipt DEFERRABLE "
        "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION kv_end()");
    Workstation ws(db_.ConnectString());
    ASSERT_TRUE(ws.Load(HostFor(plan_.targets[1], "A", "C1"), "101,102,103", TickAll));
    const std::string before = db_.Dump(kMergeTables);
    CapturedStderr trace;
    MergeRecord m = ws.Merge();
    const std::string traced = trace.Text();
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(db_.Dump(kMergeTables), before);
    EXPECT_NE(traced.find("kolvisar: merge failed"), std::string::npos) << traced;
    db_.Exec("DROP TRIGGER kv_at_commit ON receipt");

    Workstation next(db_.ConnectString());
    ASSERT_TRUE(next.Load(HostFor(plan_.targets[1], "A", "C2"), "101,102,103", TickAll));
    m = next.Merge();
    EXPECT_TRUE(m.ok) << m.error;
}

}  // namespace
}  // namespace kvrel
