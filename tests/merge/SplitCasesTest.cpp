// Merges that move part of a posting, one row of the table per case: the original moved whole,
// the copy on the target with the part (foreign and memo amounts in proportion, to the cent),
// the remainder open on the source with the rest, every balance and the receipt and summary
// counting the part, and every balance identity to the cent.
#include <algorithm>
#include <cmath>
#include <optional>

#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "combine/Selection.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

using kv::text::Format;

// Three amounts of a piece in cents: Amount, ForeignAmount, MemoAmount (nullopt: NULL).
struct Amounts {
    long long amount;
    std::optional<long long> foreign, memo;
};
struct SplitX {
    const char* key;
    long long part;  // cents, the stored amount's sign
    Amounts copy, remainder;
};
struct BatchX {
    int32_t acct;
    const char* letter;
    long long net;  // the receipt's and the summary's amount, in cents
};
struct Case {
    const char* name;
    int32_t kind, acct;              // the target
    std::vector<const char*> setup;  // SQL run on the seeded hotel first
    std::vector<const char*> whole;  // postings ticked and moved whole
    std::vector<SplitX> splits;
    std::vector<BatchX> batches;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Seeded postings (MergeHotel.cpp), each with ForeignAmount 7.50 and MemoAmount 3.00: guest 5
// R1 80.00 (A), PAY1 a credit of 30.00 (A), R3 45.50 (B), ZERO 0.00 (A); guest 6 押金1234 25.00
// (A), CENT a credit of 24.99 (B).
// clang-format off
const Case kCases[] = {
    // 7.50 * 30/80 = 2.8125, 3.00 * 30/80 = 1.125: the copy 2.81 and 1.13 (a half cent rounds
    // away from zero), the remainder the rest.
    {"DebitSplit", 0, kTargetGuest, {}, {},
     {{"R1", 3000, {3000, 281, 113}, {5000, 469, 187}}},
     {{5, "A", 3000}}},
    {"CreditSplit", 0, kTargetGuest, {}, {},
     {{"PAY1", 1000, {1000, 250, 100}, {2000, 500, 200}}},
     {{5, "A", -1000}}},
    // 100.00 with 33.33 moved, F in another proportion (13.00): 4.3329 rounds to 4.33.
    {"ForeignCurrencyPartThatRounds", 0, kTargetGuest,
     {"UPDATE trans SET amount = 100.00, foreignamount = 13.00, memoamount = 100.00 "
      "WHERE refer = 'R1'"},
     {},
     {{"R1", 3333, {3333, 433, 3333}, {6667, 867, 6667}}},
     {{5, "A", 3333}}},
    // Half a cent of either sign rounds away from zero.
    {"HalfCentsOfEitherSign", 0, kTargetGuest,
     {"UPDATE trans SET foreignamount = 0.05, memoamount = -0.05 WHERE refer = 'PAY1'"},
     {},
     {{"PAY1", 1500, {1500, 3, -3}, {1500, 2, -2}}},
     {{5, "A", -1500}}},
    // NULL stays NULL on both pieces.
    {"NullForeignAndMemoAmounts", 0, kTargetGuest,
     {"UPDATE trans SET foreignamount = NULL, memoamount = NULL WHERE refer = 'R1'"},
     {},
     {{"R1", 2000, {2000, {}, {}}, {6000, {}, {}}}},
     {{5, "A", 2000}}},
    {"TwoSplitsAndWholePostingsInOneBatch", 0, kTargetGuest, {}, {"ZERO"},
     {{"R1", 3000, {3000, 281, 113}, {5000, 469, 187}},
      {"PAY1", 1000, {1000, 250, 100}, {2000, 500, 200}}},
     {{5, "A", 2000}}},
    // 7.50 * 20.50/45.50 = 3.3791, 3.00 * 20.50/45.50 = 1.3516; 7.50 * 12.34/24.99 = 3.7035,
    // 3.00 * 12.34/24.99 = 1.4814.
    {"SplitsAndWholePostingsInSeveralBatches", 0, kTargetGuest, {}, {"押金1234"},
     {{"R1", 3000, {3000, 281, 113}, {5000, 469, 187}},
      {"R3", 2050, {2050, 338, 135}, {2500, 412, 165}},
      {"CENT", 1234, {1234, 370, 148}, {1265, 380, 152}}},
     {{5, "A", 3000}, {5, "B", 2050}, {6, "A", 2500}, {6, "B", -1234}}},
    {"IntoAGroup", 1, kGroup, {}, {"R3"},
     {{"R1", 3000, {3000, 281, 113}, {5000, 469, 187}}},
     {{5, "A", 3000}, {5, "B", 4550}}},
    {"IntoACompany", 2, kCompany, {}, {},
     {{"PAY1", 1000, {1000, 250, 100}, {2000, 500, 200}}},
     {{5, "A", -1000}}},
};
// clang-format on

std::string Num(long long v) {
    return std::to_string(v);
}
std::optional<std::string> MoneyOf(const std::optional<long long>& cents) {
    if (!cents) return std::nullopt;
    return Money(Format("%.2f", static_cast<double>(*cents) / 100.0));
}
bool IsCharge(const Row& posting) {
    return std::atoi(posting.at("TransCode")->c_str()) <= 100;
}
std::string Trimmed(const std::optional<std::string>& v) {
    return v ? kv::text::Trim(*v) : std::string();
}

// The account columns of a kind in FOLIO and in TRANS.
struct KindColumns {
    const char *folio, *trans;
    const Table* profile;
};
KindColumns ColumnsOf(int32_t kind) {
    switch (kind) {
        case 0:
            return {"GstAcct", "GstAcct", &kGstProfile};
        case 1:
            return {"GrpAcct", "GrpAcct", &kGrpProfile};
        default:
            return {"CompAcct", "CompanyAcct", &kTaMain};
    }
}

// A folio row's balance and the charges minus credits of the open postings on it, in cents.
struct FolioFigures {
    long long balance = 0, open = 0;
};
FolioFigures Figures(const Snapshot& s, int32_t kind, int32_t acct, const std::string& letter) {
    const KindColumns c = ColumnsOf(kind);
    FolioFigures f;
    int rows = 0;
    for (const auto& [serial, row] : s[kFolio])
        if (row.at(c.folio) == Num(acct) && Trimmed(row.at("Code")) == letter) {
            f.balance = Cents(row.at("Balance"));
            ++rows;
        }
    EXPECT_EQ(rows, 1) << "folio " << letter << " of " << acct;
    for (const auto& [serial, row] : s[kTrans])
        if (row.at(c.trans) == Num(acct) && Trimmed(row.at("Folio")) == letter &&
            row.at("Settled") == std::string("0"))
            f.open += IsCharge(row) ? Cents(row.at("Amount")) : -Cents(row.at("Amount"));
    return f;
}

using CaseOnSchema = std::tuple<Case, kvtest::Schema>;
class SplitCases : public MergeHotel, public ::testing::WithParamInterface<CaseOnSchema> {
  public:
    SplitCases() : MergeHotel(std::get<1>(GetParam())) {}
};

TEST_P(SplitCases, ThePiecesAddUpAndEveryBalanceCountsThePart) {
    const Case& k = std::get<0>(GetParam());
    for (const char* sql : k.setup) db_.Exec(sql);
    std::vector<std::string> ticks(k.whole.begin(), k.whole.end());
    std::map<std::string, long long> parts;
    for (const SplitX& s : k.splits) {
        ticks.push_back(s.key);
        parts[s.key] = s.part;
    }
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, ticks, parts));
    const Snapshot before = Take(db_);
    const Outcome outcome =
        Execute(*ws, Target(k.kind, k.acct, "A", k.kind == 0 ? "888" : "", "王五"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const Snapshot after = Take(db_);
    const std::string biz = kBusinessDateText;

    // One receipt per batch, with the batch's net of the parts moved.
    std::map<std::pair<int32_t, std::string>, long> receiptOf;
    for (const auto& [invoice, row] : after[kReceipt])
        if (!before[kReceipt].count(invoice))
            receiptOf[{std::atoi(row.at("GstAcct")->c_str()), Trimmed(row.at("Folio"))}] = invoice;
    ASSERT_EQ(receiptOf.size(), k.batches.size());
    std::vector<long> added;
    for (const auto& [serial, row] : after[kTrans])
        if (!before[kTrans].count(serial)) added.push_back(serial);
    ASSERT_EQ(added.size(), ticks.size() + k.splits.size() + k.batches.size());
    long long debit = 0, credit = 0;
    std::map<int32_t, long long> netOfGuest;
    for (const BatchX& b : k.batches) {
        SCOPED_TRACE(Format("batch of %d on %s", b.acct, b.letter));
        ASSERT_TRUE(receiptOf.count({b.acct, b.letter}));
        const long receipt = receiptOf.at({b.acct, b.letter});
        EXPECT_EQ(Cents(after[kReceipt].at(receipt).at("Amount")), b.net);
        std::vector<long> summaries;
        for (long s : added)
            if (after[kTrans].at(s).at("TransCode") == std::string("191") &&
                after[kTrans].at(s).at("ReceiptNo") == Num(receipt))
                summaries.push_back(s);
        ASSERT_EQ(summaries.size(), 1u);
        for (const char* column : {"Amount", "ForeignAmount", "MemoAmount"})
            EXPECT_EQ(Cents(after[kTrans].at(summaries[0]).at(column)), b.net) << column;
        netOfGuest[b.acct] += b.net;
    }

    // Each split: the original moved as it was listed, its copy with the part, its remainder
    // right after the copy, open on the source with the rest; together the original.
    for (const SplitX& s : k.splits) {
        SCOPED_TRACE(s.key);
        const long original = Serial(s.key);
        const Row& was = before[kTrans].at(original);
        const int32_t source = std::atoi(was.at("GstAcct")->c_str());
        const long receipt = receiptOf.at({source, Trimmed(was.at("Folio"))});
        Row moved = was;
        moved["Settled"] = "2";
        moved["ReceiptNo"] = Num(receipt);
        moved["ReceiptDate"] = biz;
        moved["SettledClerk"] = G(kClerkUtf8);
        moved["ReceiptTime"] = after[kTrans].at(original).at("ReceiptTime");
        EXPECT_EQ(after[kTrans].at(original), moved);

        long copy = 0, remainder = 0;
        for (long a : added) {
            const Row& row = after[kTrans].at(a);
            if (row.at("TxfrReceipt") != Num(receipt) || row.at("TransCode") == std::string("191"))
                continue;
            if (row.at("GstAcct") == Num(source) && row.at("Refer") == was.at("Refer"))
                remainder = a;
            else if (row.at("Refer")->rfind(G(s.key), 0) == 0)
                copy = a;
        }
        ASSERT_NE(copy, 0) << "no copy";
        ASSERT_NE(remainder, 0) << "no remainder";
        const auto next = std::upper_bound(added.begin(), added.end(), copy);
        ASSERT_NE(next, added.end());
        EXPECT_EQ(*next, remainder) << "the remainder does not follow its copy";

        const Row& c = after[kTrans].at(copy);
        EXPECT_EQ(c.at(ColumnsOf(k.kind).trans), Num(k.acct));
        EXPECT_EQ(c.at("Settled"), "0");
        EXPECT_EQ(c.at("Amount"), MoneyOf(s.copy.amount));
        EXPECT_EQ(c.at("ForeignAmount"), MoneyOf(s.copy.foreign));
        EXPECT_EQ(c.at("MemoAmount"), MoneyOf(s.copy.memo));

        Row rest = was;
        rest["Serial"] = Num(remainder);
        rest["PosID"] = LeftAloneRow(kTrans, db_.schema()).at("PosID");
        rest["Amount"] = MoneyOf(s.remainder.amount);
        rest["ForeignAmount"] = MoneyOf(s.remainder.foreign);
        rest["MemoAmount"] = MoneyOf(s.remainder.memo);
        rest["TxfrReceipt"] = Num(receipt);
        EXPECT_EQ(after[kTrans].at(remainder), rest);

        for (const char* column : {"Amount", "ForeignAmount", "MemoAmount"}) {
            EXPECT_EQ(c.at(column).has_value(), was.at(column).has_value()) << column;
            EXPECT_EQ(Cents(c.at(column)) + Cents(rest.at(column)), Cents(was.at(column)))
                << column;
        }
        (IsCharge(was) ? debit : credit) += s.part;
    }
    // Whole postings: their copies carry the original's amounts.
    for (const char* key : k.whole) {
        const Row& was = before[kTrans].at(Serial(key));
        int copies = 0;
        for (long a : added) {
            const Row& row = after[kTrans].at(a);
            if (row.at("Refer")->rfind(G(key), 0) != 0 || row.at("TransCode") == std::string("191"))
                continue;
            ++copies;
            for (const char* column : {"Amount", "ForeignAmount", "MemoAmount"})
                EXPECT_EQ(row.at(column), was.at(column)) << key << " " << column;
        }
        EXPECT_EQ(copies, 1) << key;
        (IsCharge(was) ? debit : credit) += Cents(was.at("Amount"));
    }

    // The balances: every source folio and the target folio change by what moved, their open
    // postings with them; no money is made; the profiles count the parts.
    long long folioChange = 0;
    for (const auto& [serial, row] : after[kFolio])
        folioChange += Cents(row.at("Balance")) - Cents(before[kFolio].at(serial).at("Balance"));
    EXPECT_EQ(folioChange, 0);
    for (const BatchX& b : k.batches) {
        const FolioFigures was = Figures(before, 0, b.acct, b.letter);
        const FolioFigures now = Figures(after, 0, b.acct, b.letter);
        EXPECT_EQ(now.balance - was.balance, -b.net) << b.acct << " " << b.letter;
        EXPECT_EQ(now.open - was.open, -b.net) << b.acct << " " << b.letter;
    }
    const FolioFigures targetWas = Figures(before, k.kind, k.acct, "A");
    const FolioFigures targetNow = Figures(after, k.kind, k.acct, "A");
    EXPECT_EQ(targetNow.balance - targetWas.balance, debit - credit);
    EXPECT_EQ(targetNow.open - targetWas.open, debit - credit);
    for (const auto& [acct, net] : netOfGuest)
        EXPECT_EQ(Cents(after[kGstProfile].at(acct).at("Balance")) -
                      Cents(before[kGstProfile].at(acct).at("Balance")),
                  -net)
            << "profile of " << acct;
    const Table& profile = *ColumnsOf(k.kind).profile;
    EXPECT_EQ(Cents(after[profile].at(k.acct).at("Balance")) -
                  Cents(before[profile].at(k.acct).at("Balance")),
              debit - credit);
    EXPECT_EQ(Cents(after[profile].at(k.acct).at("Credit")) -
                  Cents(before[profile].at(k.acct).at("Credit")),
              credit);
}

INSTANTIATE_TEST_SUITE_P(Split, SplitCases,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const ::testing::TestParamInfo<CaseOnSchema>& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// A remainder is an open posting like any other: a second merge lists it, splits it again and
// moves the rest whole; the pieces of all three receipts still add up to the original.
TEST_F(MergeHotel, ARemainderIsSplitAgainAndMovedOnLikeAnyPosting) {
    const Snapshot before = Take(db_);
    const MergeTarget target = Target(0, kTargetGuest, "A", "888", "王五");
    auto first = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*first, {"R1"}, {{"R1", 3000}}));
    ASSERT_TRUE(Execute(*first, target).ok);

    // The remainder, listed where the original was, with the rest.
    const auto listedRemainder = [this](Workstation& ws) -> const TransItem* {
        kv::dialogs::LoadTrans(*ws.query, ws.accounts, ws.postings);
        for (const TransItem& p : ws.postings)
            if (kv::text::Trim(p.Refer) == "R1" && p.Serial != Serial("R1")) return &p;
        return nullptr;
    };
    for (const long long part : {2000LL, 0LL}) {
        SCOPED_TRACE(part ? "split again" : "moved whole");
        auto ws = NewWorkstation();
        const TransItem* remainder = listedRemainder(*ws);
        ASSERT_NE(remainder, nullptr);
        EXPECT_EQ(kv::text::Trim(remainder->Folio), "A");
        const long long rest = std::llround(remainder->Amount * 100);
        EXPECT_EQ(rest, part ? 5000 : 3000);
        const int32_t serial = remainder->Serial;  // the list is loaded again
        ASSERT_TRUE(LoadAndTickSerials(*ws, {{serial, part}}));
        EXPECT_EQ(std::llround(ws->tickedDebit * 100), part ? part : rest);
        const Outcome o = Execute(*ws, target);
        ASSERT_TRUE(o.ok) << o.error;
    }
    auto ws = NewWorkstation();
    EXPECT_EQ(listedRemainder(*ws), nullptr) << "nothing of R1 is left open on the source";

    // On the target: three copies of R1, of 30.00, 20.00 and 30.00; F and M add up too.
    const Snapshot after = Take(db_);
    const Row& was = before[kTrans].at(Serial("R1"));
    std::vector<long long> copies;
    long long foreign = 0, memo = 0;
    for (const auto& [serial, row] : after[kTrans])
        if (!before[kTrans].count(serial) && row.at("GstAcct") == Num(kTargetGuest) &&
            row.at("Refer")->rfind("R1", 0) == 0) {
            EXPECT_EQ(row.at("Settled"), "0");
            copies.push_back(Cents(row.at("Amount")));
            foreign += Cents(row.at("ForeignAmount"));
            memo += Cents(row.at("MemoAmount"));
        }
    EXPECT_EQ(copies, (std::vector<long long>{3000, 2000, 3000}));
    EXPECT_EQ(foreign, Cents(was.at("ForeignAmount")));
    EXPECT_EQ(memo, Cents(was.at("MemoAmount")));
    const FolioFigures sourceWas = Figures(before, 0, 5, "A"),
                       sourceNow = Figures(after, 0, 5, "A");
    EXPECT_EQ(sourceNow.balance - sourceWas.balance, -8000);
    EXPECT_EQ(sourceNow.open - sourceWas.open, -8000);
}

// A split merge that cannot keep the books fails whole, says why in one line, and writes
// nothing: the posting changed on another workstation after it was listed, a part the posting
// cannot give, a foreign amount not in whole cents, a remainder the database did not add.
struct RefusalX {
    const char* name;
    long long part;            // of R1 (80.00)
    const char* afterListing;  // SQL, run between the listing and the merge
    const char* says;          // in the reason, UTF-8
    bool fileOnly = false;     // only where a money column keeps what it is given (SQLite)
};
void PrintTo(const RefusalX& c, std::ostream* os) {
    *os << c.name;
}
const RefusalX kRefusals[] = {
    {"ChangedOnAnotherWorkstation", 3000, "UPDATE trans SET amount = 70.00 WHERE refer = 'R1'",
     "已在其他工作站被改动或转走"},
    {"MovedOnAnotherWorkstation", 3000, "UPDATE trans SET settled = 1 WHERE refer = 'R1'",
     "已在其他工作站被改动或转走"},
    {"MoreThanTheAmount", 8001, "", "不能拆分出 80.01"},
    {"TheSignReversed", -3000, "", "不能拆分出 -30.00"},
    {"ForeignAmountNotWholeCents", 3000,
     "UPDATE trans SET foreignamount = 7.505 WHERE refer = 'R1'", "外币金额 7.505 不是整分", true},
    {"RemainderNotAdded", 3000, "", "数据库没有写入合帐的改动"},
};

class SplitRefused : public MergeHotel, public ::testing::WithParamInterface<RefusalX> {};

TEST_P(SplitRefused, FailsWholeAndWritesNothing) {
    const RefusalX& c = GetParam();
    if (c.fileOnly && kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "the server's decimal column rounds it to the cent";
    if (std::string(c.name) == "RemainderNotAdded")
        IgnoreTrigger("trans", "INSERT",
                      "NEW.gstacct = 5 AND NEW.txfrreceipt > 0 AND NEW.transcode <> 191");
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"R1", "PAY1"}, {{"R1", c.part}}));
    if (*c.afterListing) db_.Exec(c.afterListing);
    const std::string before = db_.Dump(MergeTableNames());
    const Outcome o = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.reason.find(c.says), std::string::npos) << o.reason;
    EXPECT_EQ(o.reason.find('\n'), std::string::npos) << o.reason;
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);
    // The cashier's ticks and part are as they were, to try again.
    for (const TransItem& p : ws->postings)
        if (p.Serial == Serial("R1")) {
            EXPECT_TRUE(p.Picked);
            EXPECT_EQ(p.Part, c.part);
        }
}

INSTANTIATE_TEST_SUITE_P(Split, SplitRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mergetest
