// Two workstations merging at once, each with its own pair of connections on its own thread.
//
// On a server backend the two merges are made to overlap for certain: a third connection holds
// the target folio's row while the first merge runs up to it and waits, and the second merge
// starts and waits too (on the posting the first one holds, or on the folio); then the folio
// is let go. On SQLite the write transaction of one merge holds off the other altogether.
#include <chrono>
#include <thread>

#include "platform/text/Format.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

using kv::text::Format;

class MergeConcurrency : public MergeHotel {
  public:
    // Runs both merges at once and returns their outcomes.
    std::pair<Outcome, Outcome> RunBoth(Workstation& a, Workstation& b, const MergeTarget& target) {
        Outcome ra, rb;
        if (!kvtest::Quirks::HasServerProcess()) {
            std::thread ta([&] { ra = Execute(a, target); });
            std::thread tb([&] { rb = Execute(b, target); });
            ta.join();
            tb.join();
            return {ra, rb};
        }
        auto holder = db_.OpenNative();
        holder->Exec("BEGIN; SELECT * FROM folio WHERE gstacct = 501 AND code = 'A' FOR UPDATE");
        std::thread ta([&] { ra = Execute(a, target); });
        bool firstWaits = WaitForWaiting(1);
        std::thread tb([&] { rb = Execute(b, target); });
        bool bothWait = firstWaits && WaitForWaiting(2);
        holder->Exec("COMMIT");
        ta.join();
        tb.join();
        EXPECT_TRUE(firstWaits && bothWait) << "the merges did not overlap";
        return {ra, rb};
    }
};

TEST_F(MergeConcurrency, SamePostingOnTwoWorkstationsMovesOnce) {
    auto a = NewWorkstation();
    auto b = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*a, {"R1"}));
    ASSERT_TRUE(LoadAndTick(*b, {"R1"}));  // both lists show it open

    auto [ra, rb] = RunBoth(*a, *b, Target(0, kTargetGuest, "A", "888", "王五"));

    EXPECT_NE(ra.ok, rb.ok) << "a: " << ra.error << " / b: " << rb.error;
    EXPECT_EQ(db_.Scalar(Format("SELECT settled FROM trans WHERE serial = %d", Serial("R1"))), "2");
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM trans WHERE gstacct = 501 AND txfrreceipt > 0"),
              "1");
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM trans WHERE transcode = 191"), "1");
    EXPECT_EQ(db_.Scalar(Format("SELECT COUNT(*) FROM receipt WHERE invoice <> %d", kOtherReceipt)),
              "1");
    EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM folio WHERE gstacct = 501 AND code = 'A'")),
              Money("90.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT balance FROM folio WHERE gstacct = 5 AND code = 'A'")),
              Money("-30.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM gstprofile WHERE acct = 501")), Money("90.00"));
}

TEST_F(MergeConcurrency, TwoMergesIntoOneTargetFolioBothCount) {
    auto a = NewWorkstation();
    auto b = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*a, {"R1"}));
    ASSERT_TRUE(LoadAndTick(*b, {"押金1234"}));

    auto [ra, rb] = RunBoth(*a, *b, Target(0, kTargetGuest, "A", "888", "王五"));

    ASSERT_TRUE(ra.ok) << ra.error;
    ASSERT_TRUE(rb.ok) << rb.error;
    EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM folio WHERE gstacct = 501 AND code = 'A'")),
              Money("115.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT balance FROM folio WHERE gstacct = 501 AND code = 'A'")),
              Money("115.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM gstprofile WHERE acct = 501")), Money("115.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT balance FROM gstprofile WHERE acct = 501")),
              Money("105.00"));
    // Each merge used its own receipt, and each posting names it.
    EXPECT_EQ(db_.Scalar(Format("SELECT COUNT(DISTINCT receiptno) FROM trans WHERE serial IN "
                                "(%d, %d)",
                                Serial("R1"), Serial("押金1234"))),
              "2");
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM trans t JOIN receipt r ON r.invoice = t.receiptno "
                         "WHERE t.transcode = 191 AND r.gstacct = t.gstacct AND r.amount = "
                         "t.amount"),
              "2");
}

}  // namespace
}  // namespace mergetest
