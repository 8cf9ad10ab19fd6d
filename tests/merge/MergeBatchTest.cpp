// MergeFolioBatch on its own, inside a transaction that the test rolls back: its results, the
// batch order by folio letter, and a blank folio letter failing before anything is written.
#include "platform/db/Recordset.h"
#include "platform/text/Format.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

using kv::text::Format;

// Each test ticks postings, opens a transaction on the update connection and drives
// MergeFolioBatch directly, then checks its result code, its output arguments and the Picked
// flags. Counts are taken on that same connection before the rollback, because the rows written
// exist only inside the open transaction.
class MergeBatch : public MergeHotel {
  public:
    // Rows of a table as the merge's own connection sees them, its uncommitted rows included.
    long Count(CDatabase& db, const char* table) {
        CRecordset rs(&db);
        rs.Open(CRecordset::snapshot, Format("SELECT COUNT(*) FROM [dbo].[%s]", table).c_str());
        std::string n;
        // short{0} asks for the column by index; a plain 0 could also convert to a null column
        // name.
        rs.GetFieldValue(short{0}, n);
        return std::atol(n.c_str());
    }
};

TEST_F(MergeBatch, MovesOneFolioLetterPerCallInOrder) {
    auto ws = NewWorkstation();
    // R3 is on folio B and is ticked first, so getting A before B shows that the letter sets the
    // order, not the ticking.
    ASSERT_TRUE(LoadAndTick(*ws, {"R3", "R1", "PAY1"}));
    const MergeTarget target = Target(0, kTargetGuest, "A", "888", "王五");
    MergeRun run(*ws->update, *ws->query, target, ws->accounts, ws->postings);
    ASSERT_TRUE(ws->update->BeginTrans());
    // Start values that no call returns here, so a result left unwritten shows up.
    double d = -1, c = -1;
    std::string letter = "x";

    // Folio A holds R1 (debit 80.00) and PAY1 (credit 30.00). The totals come back separately, not
    // as the net 50.00, and kBatchMore says that folio B is still to come.
    EXPECT_EQ(run.MergeFolioBatch(0, d, c, letter), MergeRun::kBatchMore) << run.LastError();
    EXPECT_EQ(letter, "A");
    EXPECT_DOUBLE_EQ(d, 80.0);
    EXPECT_DOUBLE_EQ(c, 30.0);
    EXPECT_EQ(Count(*ws->update, "RECEIPT"), 2);

    EXPECT_EQ(run.MergeFolioBatch(0, d, c, letter), MergeRun::kBatchLast) << run.LastError();
    EXPECT_EQ(letter, "B");
    EXPECT_DOUBLE_EQ(d, 45.5);
    EXPECT_DOUBLE_EQ(c, 0.0);
    EXPECT_EQ(Count(*ws->update, "RECEIPT"), 3);

    const long trans = Count(*ws->update, "TRANS");
    // Index 0 has been used up by the two calls above, and -1 is no valid index; both must give
    // kBatchNone with the outputs cleared and no row added.
    for (int index : {0, 1, 2, -1, 3}) {
        EXPECT_EQ(run.MergeFolioBatch(index, d, c, letter), MergeRun::kBatchNone) << index;
        EXPECT_EQ(letter, "");
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(c, 0.0);
    }
    EXPECT_EQ(Count(*ws->update, "TRANS"), trans);
    EXPECT_EQ(Count(*ws->update, "RECEIPT"), 3);
    for (const TransItem& p : ws->postings) EXPECT_FALSE(p.Picked) << p.Serial;
    EXPECT_TRUE(ws->update->Rollback());
}

TEST_F(MergeBatch, BlankFolioLetterFailsBeforeWriting) {
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"BLANK"}));
    const MergeTarget target = Target(0, kTargetGuest, "A", "888", "王五");
    MergeRun run(*ws->update, *ws->query, target, ws->accounts, ws->postings);
    ASSERT_TRUE(ws->update->BeginTrans());
    const long receipts = Count(*ws->update, "RECEIPT"), trans = Count(*ws->update, "TRANS");
    double d, c;
    std::string letter;

    EXPECT_EQ(run.MergeFolioBatch(2, d, c, letter), MergeRun::kBatchFailed);
    EXPECT_NE(run.LastError(), "");
    EXPECT_EQ(Count(*ws->update, "RECEIPT"), receipts);
    EXPECT_EQ(Count(*ws->update, "TRANS"), trans);
    // Postings other than BLANK pass whatever their flag.
    for (const TransItem& p : ws->postings)
        EXPECT_TRUE(p.Serial != Serial("BLANK") || p.Picked) << "not moved, still picked";
    EXPECT_TRUE(ws->update->Rollback());
}

// A failed batch moves none of its postings: every one of them keeps Picked.
TEST_F(MergeBatch, FailedBatchKeepsItsPostingsPicked) {
    // The copy of PAY1 has a refer that begins with its key, so its insert raises the fault and
    // fails the batch that R1 and ZERO share.
    RaiseTrigger("trans", "INSERT", "NEW.refer LIKE 'PAY1%'");
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"R1", "PAY1", "ZERO"}));
    const MergeTarget target = Target(0, kTargetGuest, "A", "888", "王五");
    MergeRun run(*ws->update, *ws->query, target, ws->accounts, ws->postings);
    ASSERT_TRUE(ws->update->BeginTrans());
    double d, c;
    std::string letter;

    EXPECT_EQ(run.MergeFolioBatch(0, d, c, letter), MergeRun::kBatchFailed);
    EXPECT_NE(run.LastError().find("injected fault"), std::string::npos) << run.LastError();
    for (const char* key : {"R1", "PAY1", "ZERO"}) {
        bool found = false;
        for (const TransItem& p : ws->postings) {
            if (p.Serial != Serial(key)) continue;
            found = true;
            EXPECT_TRUE(p.Picked) << key;
        }
        // Without this, a posting absent from the list would pass unchecked.
        EXPECT_TRUE(found) << key;
    }
    ws->update->Rollback();
}

}  // namespace
}  // namespace mergetest
