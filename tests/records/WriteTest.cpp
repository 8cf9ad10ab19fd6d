// Writes the merge relies on: additions to TRANS and RECEIPT numbered by the database, and
// keyed edits of a FOLIO row.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text/Amount.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/records/ColumnValues.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

using kv::hotel::HotelBuilder;

// atof stops at the first character that is no part of the number, so blanks that pad an amount do
// not count; empty text gives 0.
double Amount(const std::string& text) {
    return std::atof(text.c_str());
}

TEST_F(RecordsTest, AddedPostingsAreNumberedByTheDatabase) {
    CTransTbl rs(&db);
    // No row has number 0, so the set opens empty and serves for additions.
    rs.m_strFilter = "Serial=0";
    rs.Open(CRecordset::dynaset);
    EXPECT_TRUE(rs.IsEOF());
    std::vector<int32_t> serials;
    for (int i = 0; i < 2; ++i) {
        rs.AddNew();
        rs.GstAcct = 5;
        rs.Register = 77;
        rs.TransCode = 191;
        rs.Amount = "80.00";
        rs.Settled = 1;
        ASSERT_TRUE(rs.Update());
        // The added row is the set's last one although it does not meet the filter; moving there
        // is how its number is read.
        rs.MoveLast();
        ASSERT_FALSE(rs.IsEOF());
        serials.push_back(rs.Serial);
        // Columns the addition left alone hold their defaults.
        EXPECT_EQ(rs.Audit, 0);
        EXPECT_EQ(rs.TxfrName, "");
        EXPECT_FALSE(rs.VoidDate.IsSet());
        EXPECT_EQ(Amount(rs.MemoAmount), 0.0);
    }
    EXPECT_GT(serials[0], 0);
    EXPECT_GT(serials[1], serials[0]);
    rs.Close();
    EXPECT_EQ(tdb.Scalar("SELECT COUNT(*) FROM TRANS WHERE GstAcct=5 AND Settled=1"), "2");
    EXPECT_EQ(tdb.Scalar("SELECT MAX(Serial) FROM TRANS"), std::to_string(serials[1]));
}

// The receipt's number, read back from the last row of the receipt set, is never one a removed
// receipt had.
TEST_F(RecordsTest, ReceiptNumbersAreGivenOnceAndReadBack) {
    // Each call opens an unfiltered set over all receipts so far, and the new one must still be
    // the last. The lambda returns a value, so it can only use EXPECT checks: the ASSERT macros
    // return without one.
    auto addReceipt = [&](const char* amount) {
        CReceiptTbl rs(&db);
        rs.Open(CRecordset::dynaset);
        rs.AddNew();
        rs.GstAcct = 5;
        rs.Amount = amount;
        rs.Folio = "A";
        EXPECT_TRUE(rs.Update());
        rs.MoveLast();
        int32_t invoice = rs.Invoice;
        EXPECT_EQ(Amount(rs.Amount), Amount(amount));
        EXPECT_EQ(rs.TxfrRoom, "");  // left to the default
        rs.Close();
        return invoice;
    };
    int32_t first = addReceipt("10");
    int32_t second = addReceipt("-30.00");
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // With receipts 1 and 2, removing 2 and numbering from the highest left would hand out 2
    // again; the third has to get more than 2.
    tdb.Exec("DELETE FROM RECEIPT WHERE Invoice=" + std::to_string(second));
    int32_t third = addReceipt("1.00");
    EXPECT_GT(third, second);
}

class FolioEditTest : public RecordsTest {
  protected:
    void SetUp() override {
        RecordsTest::SetUp();
        HotelBuilder h(db);
        guest = h.Guest("张三");
        auto s = h.Stay(guest, "101");
        // Code 10 is a charge and 120 a credit, so the folio shows debit 100, credit 20 and
        // balance 80. The transferred amount given below does not change that balance.
        h.Posting(s, 10, "100.00", "A");
        h.Posting(s, 120, "20.00", "A");
        folio = h.Folio(guest, "A", {.Txfred = "12.50"});
    }
    int32_t guest = 0, folio = 0;
};

TEST_F(FolioEditTest, KeyedEditRoundTripsAmounts) {
    CFolioTbl rs(&db);
    rs.m_strFilter = "Serial=0";
    rs.Open(CRecordset::dynaset);
    EXPECT_TRUE(rs.IsEOF());
    // The set that opened empty is reused: a changed filter takes effect only with Requery.
    rs.m_strFilter = "GstAcct=" + std::to_string(guest) + " and Code=" + SqlLiteral("A");
    rs.Requery();
    ASSERT_GT(rs.GetRecordCount(), 0);
    rs.MoveFirst();
    EXPECT_EQ(rs.Serial, folio);
    EXPECT_EQ(Amount(rs.Debit), 100.0);
    EXPECT_EQ(Amount(rs.Credit), 20.0);
    EXPECT_EQ(Amount(rs.Balance), 80.0);
    EXPECT_EQ(Amount(rs.Txfred), 12.5);
    rs.Edit();
    // The text is padded with blanks, and the update has to store it as the number 112.5. The
    // balance goes from 80 to -20, so a negative amount is written too.
    rs.Txfred = kv::text::FormatAmount(Amount(rs.Txfred) + 100.0, true);  // "112.50      "
    rs.Balance = kv::text::FormatAmount(Amount(rs.Balance) - 100.0);
    ASSERT_TRUE(rs.Update());
    rs.Close();

    CFolioTbl check(&db);
    check.m_strFilter = "Serial=" + std::to_string(folio);
    check.Open();
    ASSERT_FALSE(check.IsEOF());
    EXPECT_EQ(Amount(check.Txfred), 112.5);
    EXPECT_EQ(Amount(check.Balance), -20.0);
    EXPECT_EQ(Amount(check.Debit), 100.0);  // untouched
    EXPECT_EQ(Amount(check.Credit), 20.0);
    EXPECT_EQ(check.GstAcct, guest);
    EXPECT_EQ(check.GrpAcct, -1);
    EXPECT_EQ(check.Code, "A");
}

// A row removed by another connection after it was found: the update reports no success.
TEST_F(FolioEditTest, EditOfARemovedRowReportsNoSuccess) {
    CFolioTbl rs(&db);
    rs.m_strFilter = "Serial=" + std::to_string(folio);
    rs.Open(CRecordset::dynaset);
    ASSERT_FALSE(rs.IsEOF());
    rs.Edit();
    rs.Balance = "0.00";
    // The delete runs on a connection of its own between Edit and Update, so the keyed update
    // finds no row and has to return false.
    tdb.OpenNative()->Exec("DELETE FROM FOLIO WHERE Serial=" + std::to_string(folio));
    EXPECT_FALSE(rs.Update());
}

}  // namespace
}  // namespace kvtest
