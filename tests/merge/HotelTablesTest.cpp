// A merge on a hotel's own tables, whose columns default to NULL or to a value the module never
// starts a row with: the copy is an open posting of the target and the receipt is no city
// ledger receipt because the merge writes those zeros, and the next listing shows the copy as
// open on the target and the moved posting nowhere.
#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

using kv::text::Format;

class HotelTables : public MergeHotel, public ::testing::WithParamInterface<kvtest::Schema> {
  public:
    HotelTables() : MergeHotel(GetParam()) {}
};

TEST_P(HotelTables, CopyIsOpenOnTheTargetAndListedSo) {
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"R1"}));
    const Snapshot before = Take(db_);
    Outcome outcome = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const Snapshot after = Take(db_);

    // The zeros the merge writes, over defaults of NULL or 9; a column it leaves alone keeps
    // the default.
    const Row left = LeftAloneRow(kTrans, db_.schema());
    ASSERT_NE(left.at("Settled"), std::optional<std::string>("0"));
    long copy = 0, receipt = 0;
    for (const auto& [serial, row] : after[kTrans])
        if (!before[kTrans].count(serial) && row.at("TransCode") == std::string("10"))
            copy = serial;
    for (const auto& [invoice, row] : after[kReceipt])
        if (!before[kReceipt].count(invoice)) receipt = invoice;
    ASSERT_NE(copy, 0);
    ASSERT_NE(receipt, 0);
    EXPECT_EQ(after[kTrans].at(copy).at("Settled"), "0");
    EXPECT_EQ(after[kTrans].at(copy).at("ReceiptNo"), "0");
    EXPECT_EQ(after[kTrans].at(copy).at("PosID"), left.at("PosID"));
    EXPECT_EQ(after[kReceipt].at(receipt).at("CityLedger"), "0");
    EXPECT_EQ(after[kReceipt].at(receipt).at("TxfrAcctType"), "0");
    EXPECT_EQ(after[kReceipt].at(receipt).at("TaAcct"),
              LeftAloneRow(kReceipt, db_.schema()).at("TaAcct"));

    // The next call lists the target's and the source's open postings.
    AccountSet accounts = Accounts();
    accounts.push_back({kTargetRegister, kTargetGuest, G("888"), G("王五")});
    Postings listed;
    kv::dialogs::LoadTrans(*ws->query, accounts, listed);
    bool copyListed = false;
    for (std::size_t i = 0; i < listed.Count(); ++i) {
        const TransItem& p = listed[i];
        EXPECT_NE(p.Serial, Serial("R1")) << "the moved posting is still listed";
        if (p.Serial != copy) continue;
        copyListed = true;
        EXPECT_EQ(p.GstAcct, kTargetGuest);
        EXPECT_EQ(kv::dialogs::StatusText(p.Settled), kv::text::Gbk("未结"));
        EXPECT_EQ(Format("%.2f", p.Amount), "80.00");
    }
    EXPECT_TRUE(copyListed) << "the copy is not listed on the target";
}

INSTANTIATE_TEST_SUITE_P(Merge, HotelTables,
                         ::testing::Values(kvtest::Schema::NoDefaults,
                                           kvtest::Schema::OtherDefaults),
                         [](const ::testing::TestParamInfo<kvtest::Schema>& info) {
                             return std::string(kvtest::SchemaName(info.param));
                         });

}  // namespace
}  // namespace mergetest
