// Merge, then reverse each receipt of the merge: the books are back to the cent, the originals
// are their rows before the merge in every column, the copies and summaries are void with the
// reversal's stamps, the receipt is cancelled; refusals write nothing; of two reversals, or a
// reversal and a merge moving a copy onward, exactly one succeeds; a fault at any write step
// leaves nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "combine/CombineReversal.h"
#include "combine/HistoryQueries.h"
#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "combine/Selection.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/merge/MergeHotel.h"
#include "tests/reliability/Bank.h"

namespace mergetest {
namespace {

using kv::text::Format;

const CTime kReversalDate(2024, 3, 16);
const char* const kReversalDateText = "2024-03-16 00:00:00";
const char* const kReversalClerk = "RV";

// Columns a reversal stamps on a profile it changes.
const std::set<std::string> kProfileStamps = {"ChangeClerk", "ChangeDate", "ChangeTime",
                                              "ChgClerk",    "ChgDate",    "ChgTime",
                                              "Chg_clerk",   "Chg_date",   "Chg_time"};

struct TargetX {
    const char* name;
    int32_t kind, acct;
    const char* room;
    const char* targetName;
};
// How the case shows in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const TargetX& t, std::ostream* os) {
    *os << t.name;
}
const TargetX kTargets[] = {
    {"Guest", 0, kTargetGuest, "888", "王五"}, {"Group", 1, kGroup, "", "春之旅"},
    {"Company", 2, kCompany, "", "华达公司"},  {"Agent", 3, kAgent, "", "环球旅行社"},
    {"Special", -1, kSpecial, "", "特殊帐"},
};
// Charges and credits of two guests on folios A and B: four receipts.
const std::vector<std::string> kTicks = {"R1", "PAY1", "R3", "ZERO", "押金1234", "CENT"};

class Reversal : public MergeHotel {
  public:
    explicit Reversal(kvtest::Schema schema = kvtest::Schema::Shipped) : MergeHotel(schema) {}

    // ZERO becomes R1's twin but for its description, and the two carry different values in
    // the columns a reversal restores (one of them NULL), as do a credit and a posting of the
    // second guest: each original must get back its own.
    void SetUp() override {
        MergeHotel::SetUp();
        db_.Exec("UPDATE trans SET amount = 80.00 WHERE refer = 'ZERO'");
        db_.Exec(
            "UPDATE trans SET receiptno = 77, receiptdate = '2024-03-01 00:00:00', "
            "receipttime = '07:07:07', settledclerk = 'OLDC' WHERE refer IN ('R1', 'PAY1', "
            "'CENT')");
    }

    // Merges kTicks into target, those in parts split (the part in cents); returns the new
    // receipt numbers.
    std::vector<long> Merge(const TargetX& t, const std::map<std::string, long long>& parts = {}) {
        const Snapshot before = Take(db_);
        auto ws = NewWorkstation();
        EXPECT_TRUE(LoadAndTick(*ws, kTicks, parts));
        Outcome o = Execute(*ws, Target(t.kind, t.acct, "A", t.room, t.targetName));
        EXPECT_TRUE(o.ok) << o.error;
        std::vector<long> receipts;
        const Snapshot after = Take(db_);
        for (const auto& [invoice, row] : after[kReceipt])
            if (!before[kReceipt].count(invoice)) receipts.push_back(invoice);
        return receipts;
    }

    // Merges onto the first target and returns the receipt of guest 5's folio A (its copies: R1,
    // ZERO and PAY1), 0 when there is none.
    long MergeAndFindGuestFiveFolioA() {
        for (long r : Merge(kTargets[0]))
            if (Copies(r).size() == 3) return r;
        return 0;
    }
    Outcome Reverse(long invoice, const std::string& reason = "错房") {
        auto db = Connect();
        return ReverseOn(*db, invoice, reason);
    }
    static Outcome ReverseOn(CDatabase& db, long invoice, const std::string& reason = "错房") {
        ReversalStamp stamp{kReversalClerk, kReversalDate, G(reason)};
        CombineReversal reversal(db, stamp);
        Outcome o;
        o.ok = reversal.Execute(static_cast<int32_t>(invoice));
        o.error = reversal.LastError();
        return o;
    }

    std::string Dump() { return db_.Dump(MergeTableNames()); }

    // The serials of the copies of a receipt, in Serial order.
    std::vector<long> Copies(long invoice) {
        std::vector<long> serials;
        for (const kvtest::Row& r : db_.Query(Format(
                 "SELECT serial FROM trans WHERE txfrreceipt = %ld ORDER BY serial", invoice)))
            serials.push_back(std::atol(r[0]->c_str()));
        return serials;
    }
};

// Every row present before the merge is back as it was: postings and receipts in every column,
// folios and profiles in every amount to the cent (a NULL balance reads as 0) and every other
// column, but the profiles' change stamps.
void ExpectBooksAsBefore(const Snapshot& before, const Snapshot& after) {
    for (const Table* t : {&kTrans, &kReceipt}) {
        for (const auto& [key, row] : before[*t]) {
            ASSERT_TRUE(after[*t].count(key)) << t->name << " " << key;
            EXPECT_EQ(after[*t].at(key), row) << t->name << " row " << key;
        }
    }
    // Amounts a merge and its reversal change are written back as numbers where a column was
    // NULL (read as 0); to the cent they are what they were.
    for (const Table* t : {&kFolio, &kGstProfile, &kGrpProfile, &kTaMain}) {
        for (const auto& [key, row] : before[*t]) {
            const Row& now = after[*t].at(key);
            for (const kv::records::ColumnInfo& c : t->columns) {
                if (kProfileStamps.count(c.member)) continue;
                if (c.kind == kv::records::ColumnKind::Money) {
                    EXPECT_EQ(Cents(now.at(c.member)), Cents(row.at(c.member)))
                        << t->name << " " << key << " " << c.member;
                } else {
                    EXPECT_EQ(now.at(c.member), row.at(c.member))
                        << t->name << " " << key << " " << c.member;
                }
            }
        }
    }
}

// Every kind of target, on the shipped tables and on each variant a hotel's own database may
// have (no defaults, other defaults, another column order with columns of its own).
using KindOnSchema = std::tuple<TargetX, kvtest::Schema>;
class ReversalByKind : public Reversal, public ::testing::WithParamInterface<KindOnSchema> {
  public:
    ReversalByKind() : Reversal(std::get<1>(GetParam())) {}
};

TEST_P(ReversalByKind, EveryReceiptReversedLeavesTheBooksAsBeforeTheMerge) {
    const TargetX& t = std::get<0>(GetParam());
    const Snapshot before = Take(db_);
    const std::vector<long> receipts = Merge(t);
    ASSERT_EQ(receipts.size(), 4u) << "guests 5 and 6, folios A and B";
    const Snapshot merged = Take(db_);
    // The target's history lists them newest first; the day's lists them too.
    auto listDb = Connect();
    const kv::dialogs::HistoryTarget target{t.acct, t.kind == 0 ? kTargetRegister : 0, t.kind,
                                            CTime(2024, 3, 15)};
    std::vector<long> history, day;
    for (const auto& e : kv::dialogs::ReadCombines(*listDb, target, false)) {
        history.push_back(e.Invoice);
        EXPECT_FALSE(e.Canceled);
    }
    for (const auto& e : kv::dialogs::ReadCombines(*listDb, target, true)) day.push_back(e.Invoice);
    EXPECT_EQ(history, std::vector<long>(receipts.rbegin(), receipts.rend()));
    EXPECT_EQ(day, history);

    for (long invoice : receipts) {
        auto o = Reverse(invoice);
        ASSERT_TRUE(o.ok) << "receipt " << invoice << ": " << kv::text::Utf8FromGbk(o.error);
        EXPECT_TRUE(o.error.empty());
    }
    const Snapshot after = Take(db_);
    ExpectBooksAsBefore(before, after);

    // The rows the merge added: copies and summaries void with the reversal's stamps, the
    // receipts cancelled with its clerk, date and reason.
    for (const auto& [serial, row] : after[kTrans]) {
        if (before[kTrans].count(serial)) continue;
        EXPECT_EQ(row.at("Settled"), "4") << serial;
        EXPECT_EQ(row.at("VoidDate"), kReversalDateText) << serial;
        EXPECT_EQ(row.at("VoidClerk"), kReversalClerk) << serial;
        EXPECT_EQ(row.at("VoidTime")->size(), 8u) << serial;
        // Void is all the reversal changes on them.
        Row unvoided = row;
        for (const char* c : {"Settled", "VoidDate", "VoidTime", "VoidClerk"})
            unvoided[c] = merged[kTrans].at(serial).at(c);
        EXPECT_EQ(unvoided, merged[kTrans].at(serial)) << serial;
    }
    for (long invoice : receipts) {
        const Row& r = after[kReceipt].at(invoice);
        EXPECT_EQ(r.at("Canceled"), "1");
        EXPECT_EQ(r.at("CxlClk"), kReversalClerk);
        EXPECT_EQ(r.at("CxlDate"), kReversalDateText);
        EXPECT_EQ(r.at("CxlReson"), G("错房"));
        EXPECT_EQ(r.at("CxlTime")->size(), 8u);
    }

    for (const auto& e : kv::dialogs::ReadCombines(*listDb, target, false)) {
        EXPECT_TRUE(e.Canceled) << e.Invoice;
        EXPECT_EQ(e.CxlReson, G("错房"));
    }

    // The merge dialog lists the originals again, and none of the rows the merge added: not
    // on the sources, nor (a guest target) on the target's own stay as a source.
    auto ws = NewWorkstation();
    if (t.kind == 0) ws->accounts.push_back({kTargetRegister, kTargetGuest, G("888"), G("王五")});
    EXPECT_TRUE(LoadAndTick(*ws, kTicks));
    std::set<long> listed;
    for (const TransItem& p : ws->postings) listed.insert(p.Serial);
    for (const std::string& key : kTicks) EXPECT_TRUE(listed.count(Serial(key))) << key;
    for (const auto& [serial, row] : after[kTrans]) {
        if (!before[kTrans].count(serial)) {
            EXPECT_FALSE(listed.count(serial)) << serial;
        }
    }

    // A second reversal is refused and writes nothing.
    const std::string dump = Dump();
    auto again = Reverse(receipts.front());
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find(G("已撤销")), std::string::npos)
        << kv::text::Utf8FromGbk(again.error);
    EXPECT_EQ(Dump(), dump);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReversalByKind,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// A copy that is no longer open as the merge wrote it stops the reversal before anything is
// written, and the one-line reason names it.
struct Change {
    const char* name;
    const char* set;   // SQL SET clause applied to the receipt's second copy
    const char* word;  // in the reason, UTF-8
};
// How the case shows in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}
const Change kChanges[] = {
    {"Settled", "settled = 1", "已结帐"},
    {"MovedOn", "settled = 2, receiptno = 99", "已转出"},
    {"Void", "settled = 4", "已注销"},
    {"AmountChanged", "amount = 1.00", "金额"},
    {"CodeChanged", "transcode = 11", "帐项"},
    {"OnAnotherAccount", "gstacct = 6", "目标帐户"},
    // A row of the receipt on its source guest reads as a split's remainder (the target is never
    // the source): one moved there by hand is a remainder not where the merge left it.
    {"OnTheSourceAccount", "gstacct = 5", "拆分余额"},
};

class ReversalRefused : public Reversal, public ::testing::WithParamInterface<Change> {};

TEST_P(ReversalRefused, ACopyNoLongerAsWrittenStopsItAndNothingIsWritten) {
    const long invoice = MergeAndFindGuestFiveFolioA();
    ASSERT_NE(invoice, 0);
    const long copy = Copies(invoice)[1];
    db_.Exec(Format("UPDATE trans SET %s WHERE serial = %ld", GetParam().set, copy));
    const std::string changed = Dump();

    auto o = Reverse(invoice);
    EXPECT_FALSE(o.ok);
    const std::string reason = kv::text::Utf8FromGbk(o.error);
    EXPECT_NE(reason.find(std::to_string(copy)), std::string::npos) << reason;
    EXPECT_NE(reason.find(GetParam().word), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(Dump(), changed);
}

INSTANTIATE_TEST_SUITE_P(Changes, ReversalRefused, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- every row where the merge left it -------------------------------------------------------

// A row of the receipt of guest 5's folio A (originals R1, ZERO and PAY1) changed by hand after
// the merge: the reversal refuses it whole, names the posting (or the receipt), and writes
// nothing; put back, the receipt reverses to the books as before.
struct Moved {
    const char* name;
    const char* change;  // SQL; {r} the receipt, {o} the original R1, {c} the first copy
    const char* undo;
    const char* names;  // the row the reason must name: 'r', 'o', 'c' or 's' (the summary)
    const char* word;   // in the reason, UTF-8
    bool guestOnly = false;
};
const Moved kMoved[] = {
    {"OriginalOnAnotherFolio", "UPDATE trans SET folio = 'B' WHERE serial = {o}",
     "UPDATE trans SET folio = 'A' WHERE serial = {o}", "o", "帐本 B (应为 A)"},
    {"OriginalOnAnotherStay", "UPDATE trans SET register = 51 WHERE serial = {o}",
     "UPDATE trans SET register = 50 WHERE serial = {o}", "o", "住店 51 (应为 50)"},
    {"OriginalOpenAgain", "UPDATE trans SET settled = 0 WHERE serial = {o}",
     "UPDATE trans SET settled = 2 WHERE serial = {o}", "o", "未结"},
    {"CopiesOnAnotherFolio", "UPDATE trans SET folio = 'B' WHERE txfrreceipt = {r}",
     "UPDATE trans SET folio = 'A' WHERE txfrreceipt = {r}", "c", "帐本 B (应为 A)"},
    {"CopyOnAnotherStay", "UPDATE trans SET register = 78 WHERE serial = {c}",
     "UPDATE trans SET register = 77 WHERE serial = {c}", "c", "住店 78", true},
    {"SummaryEdited", "UPDATE trans SET amount = 1.00 WHERE receiptno = {r} AND transcode = 191",
     "UPDATE trans SET amount = 130.00 WHERE receiptno = {r} AND transcode = 191", "s",
     "金额 1.00 (应为 130.00)"},
    {"SummaryDeleted",
     "CREATE TABLE kv_saved AS SELECT * FROM trans WHERE receiptno = {r} AND transcode = 191; "
     "DELETE FROM trans WHERE receiptno = {r} AND transcode = 191",
     "INSERT INTO trans SELECT * FROM kv_saved; DROP TABLE kv_saved", "r", "没有汇总帐目"},
};

class ReversalChecks : public ReversalByKind {};

TEST_P(ReversalChecks, ARowNoLongerWhereTheMergeLeftItRefusesItWhole) {
    const TargetX& t = std::get<0>(GetParam());
    const Snapshot before = Take(db_);
    long invoice = 0;
    for (long r : Merge(t))
        if (Copies(r).size() == 3) invoice = r;
    ASSERT_NE(invoice, 0);
    const std::map<char, long> serials = {
        {'r', invoice},
        {'o', Serial("R1")},
        {'c', Copies(invoice).front()},
        {'s', std::atol(db_.Scalar(Format("SELECT serial FROM trans WHERE receiptno = %ld AND "
                                          "transcode = 191",
                                          invoice))
                            .c_str())}};
    const auto fill = [&](std::string sql) {
        for (const auto& [mark, value] : serials)
            for (std::size_t at;
                 (at = sql.find(std::string("{") + mark + "}")) != std::string::npos;)
                sql.replace(at, 3, std::to_string(value));
        return sql;
    };
    for (const Moved& m : kMoved) {
        if (m.guestOnly && t.kind != 0) continue;
        SCOPED_TRACE(m.name);
        db_.Exec(fill(m.change));
        const std::string changed = Dump();
        const Outcome o = Reverse(invoice);
        EXPECT_FALSE(o.ok);
        const std::string reason = kv::text::Utf8FromGbk(o.error);
        EXPECT_NE(reason.find(std::to_string(serials.at(m.names[0]))), std::string::npos) << reason;
        EXPECT_NE(reason.find(m.word), std::string::npos) << reason;
        EXPECT_EQ(Dump(), changed);
        db_.Exec(fill(m.undo));
    }
    const Outcome o = Reverse(invoice);
    ASSERT_TRUE(o.ok) << kv::text::Utf8FromGbk(o.error);
    // The other receipts of the merge reversed too: the books are as before it.
    const Snapshot reversedOne = Take(db_);
    for (const auto& [key, row] : reversedOne[kReceipt])
        if (!before[kReceipt].count(key) && row.at("Canceled") != "1") {
            const Outcome other = Reverse(key);
            ASSERT_TRUE(other.ok) << key << ": " << kv::text::Utf8FromGbk(other.error);
        }
    ExpectBooksAsBefore(before, Take(db_));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReversalChecks,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// Twins alike in every column a copy carries, their description too, but for the columns a
// reversal restores: whatever order the merge dialog's list holds them in, each original gets
// its own back (the copies are written in the originals' Serial order, and paired so).
TEST_F(Reversal, TwinsInEitherListOrderGetTheirOwnColumnsBack) {
    db_.Exec("UPDATE trans SET refer = 'R1' WHERE refer = 'ZERO'");
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped in the list" : "as loaded");
        const Snapshot before = Take(db_);
        auto ws = NewWorkstation();
        ASSERT_TRUE(LoadAndTick(*ws, {"R1", "ZERO"}));
        std::vector<std::size_t> twins;
        for (std::size_t i = 0; i < ws->postings.Count(); ++i)
            if (ws->postings[i].Serial == Serial("R1") || ws->postings[i].Serial == Serial("ZERO"))
                twins.push_back(i);
        ASSERT_EQ(twins.size(), 2u);
        if (swapped) std::swap(ws->postings[twins[0]], ws->postings[twins[1]]);
        const Outcome merged = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
        ASSERT_TRUE(merged.ok) << merged.error;
        long invoice = 0;
        const Snapshot after = Take(db_);
        for (const auto& [key, row] : after[kReceipt])
            if (!before[kReceipt].count(key)) invoice = key;
        const Outcome reversed = Reverse(invoice);
        ASSERT_TRUE(reversed.ok) << kv::text::Utf8FromGbk(reversed.error);
        ExpectBooksAsBefore(before, Take(db_));
    }
}

// ---- splits -------------------------------------------------------------------------------------

// Splits of charges and credits of both guests on both folios, beside postings moved whole: the
// parts to move (cents, the stored amount's sign).
const std::map<std::string, long long> kParts = {
    {"R1", 3000}, {"PAY1", 1000}, {"R3", 2050}, {"CENT", 1234}};

class SplitReversal : public Reversal {
  public:
    explicit SplitReversal(kvtest::Schema schema = kvtest::Schema::Shipped) : Reversal(schema) {}

    // Merges kTicks with kParts (or `parts`) split into target; returns the new receipts.
    std::vector<long> MergeSplit(const TargetX& t,
                                 const std::map<std::string, long long>& parts = kParts) {
        return Merge(t, parts);
    }
    // The receipt of guest 5's folio A (R1 and PAY1 split, ZERO whole) among receipts.
    long GuestFiveFolioA(const std::vector<long>& receipts) {
        for (long r : receipts)
            if (db_.Scalar(Format("SELECT gstacct FROM receipt WHERE invoice = %ld", r)) == "5" &&
                db_.Scalar(Format("SELECT folio FROM receipt WHERE invoice = %ld", r)) == "A")
                return r;
        return 0;
    }
    // The remainder of a split posting under receipt: the open row of the receipt on the
    // source account with the original's description.
    long RemainderOf(long invoice, const std::string& key) {
        return std::atol(db_.Scalar(Format("SELECT serial FROM trans WHERE txfrreceipt = %ld AND "
                                           "gstacct = 5 AND refer = '%s'",
                                           invoice, key.c_str()))
                             .c_str());
    }
};

class SplitReversalByKind : public SplitReversal,
                            public ::testing::WithParamInterface<KindOnSchema> {
  public:
    SplitReversalByKind() : SplitReversal(std::get<1>(GetParam())) {}
};

TEST_P(SplitReversalByKind, ReversedItLeavesTheBooksAsBeforeAndTheHistoryListsTheRemainders) {
    const TargetX& t = std::get<0>(GetParam());
    const Snapshot before = Take(db_);
    const std::vector<long> receipts = MergeSplit(t);
    ASSERT_EQ(receipts.size(), 4u) << "guests 5 and 6, folios A and B";
    const Snapshot merged = Take(db_);

    // The history lists each remainder right after its copy, with the rest of the amount.
    auto listDb = Connect();
    const long invoice = GuestFiveFolioA(receipts);
    ASSERT_NE(invoice, 0);
    std::vector<std::vector<std::string>> listed;
    for (const kv::dialogs::CombinePosting& p :
         kv::dialogs::ReadCombinePostings(*listDb, invoice)) {
        kv::dialogs::GridRow row = kv::dialogs::CombinePostingGridRow(p);
        listed.push_back({row[2], kv::text::Utf8FromGbk(row[4])});
    }
    EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"30.00", "未结"},
                                                             {"50.00", "拆分余额"},
                                                             {"10.00", "未结"},
                                                             {"20.00", "拆分余额"},
                                                             {"80.00", "未结"}}))
        << "R1, PAY1 and ZERO (80.00 here) in Serial order, amounts as stored";
    // Its summary and receipt carry the parts: 30.00 - 10.00 + 80.00.
    EXPECT_EQ(Cents(merged[kReceipt].at(invoice).at("Amount")), 10000);

    for (long r : receipts) {
        auto o = Reverse(r);
        ASSERT_TRUE(o.ok) << "receipt " << r << ": " << kv::text::Utf8FromGbk(o.error);
    }
    const Snapshot after = Take(db_);
    ExpectBooksAsBefore(before, after);
    // Copies, remainders and summaries void, and nothing else changed on them.
    int added = 0;
    for (const auto& [serial, row] : after[kTrans]) {
        if (before[kTrans].count(serial)) continue;
        ++added;
        EXPECT_EQ(row.at("Settled"), "4") << serial;
        Row unvoided = row;
        for (const char* c : {"Settled", "VoidDate", "VoidTime", "VoidClerk"})
            unvoided[c] = merged[kTrans].at(serial).at(c);
        EXPECT_EQ(unvoided, merged[kTrans].at(serial)) << serial;
    }
    EXPECT_EQ(added, static_cast<int>(kTicks.size() + kParts.size() + receipts.size()));
    std::vector<std::string> states;
    for (const kv::dialogs::CombinePosting& p : kv::dialogs::ReadCombinePostings(*listDb, invoice))
        states.push_back(kv::text::Utf8FromGbk(kv::dialogs::CombinePostingGridRow(p)[4]));
    EXPECT_EQ(states,
              (std::vector<std::string>{"注销", "拆分余额 注销", "注销", "拆分余额 注销", "注销"}));

    // The merge dialog lists the originals again with their whole amounts, and no remainder.
    auto ws = NewWorkstation();
    EXPECT_TRUE(LoadAndTick(*ws, kTicks));
    std::set<long> listedSerials;
    for (const TransItem& p : ws->postings) listedSerials.insert(p.Serial);
    for (const std::string& key : kTicks) EXPECT_TRUE(listedSerials.count(Serial(key))) << key;
    for (const auto& [serial, row] : after[kTrans])
        if (!before[kTrans].count(serial)) {
            EXPECT_FALSE(listedSerials.count(serial)) << serial;
        }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SplitReversalByKind,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// A remainder no longer open where the merge left it, or no longer the rest of its original:
// the reversal refuses the receipt whole, names the remainder, and writes nothing; put back,
// the receipt reverses.
struct RemainderChange {
    const char* name;
    const char* set;  // SQL SET clause applied to R1's remainder
    const char* undo;
    const char* word;  // in the reason, UTF-8
};
const RemainderChange kRemainderChanges[] = {
    {"Settled", "settled = 1", "settled = 0", "已结帐"},
    // R1's ReceiptNo (77) is the remainder's too: the column a reversal gives the original back.
    {"MovedOn", "settled = 2, receiptno = 99", "settled = 0, receiptno = 77", "已转出"},
    {"Void", "settled = 4", "settled = 0", "已注销"},
    {"OnAnotherFolio", "folio = 'B'", "folio = 'A'", "帐本 B (应为 A)"},
    {"OnAnotherStay", "register = 51", "register = 50", "住店 51 (应为 50)"},
    {"NoLongerTheRest", "amount = 49.00", "amount = 50.00", "拆分余额"},
    {"ForeignNoLongerTheRest", "foreignamount = 4.70", "foreignamount = 4.69", "拆分余额"},
};

class SplitReversalRefused : public SplitReversal,
                             public ::testing::WithParamInterface<kvtest::Schema> {
  public:
    SplitReversalRefused() : SplitReversal(GetParam()) {}
};

TEST_P(SplitReversalRefused, ARemainderNoLongerAsWrittenRefusesItWhole) {
    const Snapshot before = Take(db_);
    const std::vector<long> receipts = MergeSplit(kTargets[0]);
    const long invoice = GuestFiveFolioA(receipts);
    ASSERT_NE(invoice, 0);
    const long remainder = RemainderOf(invoice, "R1");
    ASSERT_NE(remainder, 0);
    for (const RemainderChange& c : kRemainderChanges) {
        SCOPED_TRACE(c.name);
        db_.Exec(Format("UPDATE trans SET %s WHERE serial = %ld", c.set, remainder));
        const std::string changed = Dump();
        const Outcome o = Reverse(invoice);
        EXPECT_FALSE(o.ok);
        const std::string reason = kv::text::Utf8FromGbk(o.error);
        EXPECT_NE(reason.find(std::to_string(remainder)), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.word), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
        EXPECT_EQ(Dump(), changed);
        db_.Exec(Format("UPDATE trans SET %s WHERE serial = %ld", c.undo, remainder));
    }
    for (long r : receipts) {
        const Outcome o = Reverse(r);
        ASSERT_TRUE(o.ok) << r << ": " << kv::text::Utf8FromGbk(o.error);
    }
    ExpectBooksAsBefore(before, Take(db_));
}

INSTANTIATE_TEST_SUITE_P(Schemas, SplitReversalRefused, ::testing::ValuesIn(kvtest::AllSchemas()),
                         [](const auto& info) {
                             return std::string(kvtest::SchemaName(info.param));
                         });

// A remainder another merge moved on (split again, then the rest whole): the first receipt can
// no longer be reversed; reversed newest first, every receipt goes back to the books as before.
TEST_F(SplitReversal, ARemainderMovedOnByAnotherMergeRefusesTheFirstReceipt) {
    const Snapshot before = Take(db_);
    const std::vector<long> firstMerge = MergeSplit(kTargets[0], {{"R1", 3000}});
    const long first = GuestFiveFolioA(firstMerge);
    ASSERT_NE(first, 0);
    const long remainder = RemainderOf(first, "R1");
    std::vector<long> later;
    for (const long long part : {2000LL, 0LL}) {
        auto ws = NewWorkstation();
        const long open = std::atol(
            db_.Scalar("SELECT serial FROM trans WHERE refer = 'R1' AND settled = 0").c_str());
        ASSERT_TRUE(LoadAndTickSerials(*ws, {{static_cast<int32_t>(open), part}}));
        const Snapshot was = Take(db_);
        ASSERT_TRUE(Execute(*ws, Target(2, kCompany, "A", "", "华达公司")).ok);
        const Snapshot now = Take(db_);
        for (const auto& [invoice, row] : now[kReceipt])
            if (!was[kReceipt].count(invoice)) later.push_back(invoice);
    }
    ASSERT_EQ(later.size(), 2u);

    for (const long refused : {first, later[0]}) {
        const std::string dump = Dump();
        const Outcome o = Reverse(refused);
        EXPECT_FALSE(o.ok) << refused;
        const std::string reason = kv::text::Utf8FromGbk(o.error);
        EXPECT_NE(reason.find("已转出"), std::string::npos) << reason;
        EXPECT_EQ(Dump(), dump);
    }
    EXPECT_NE(kv::text::Utf8FromGbk(Reverse(first).error).find(std::to_string(remainder)),
              std::string::npos);
    std::vector<long> newestFirst = {later[1], later[0]};
    newestFirst.insert(newestFirst.end(), firstMerge.begin(), firstMerge.end());
    for (const long r : newestFirst) {
        const Outcome o = Reverse(r);
        ASSERT_TRUE(o.ok) << r << ": " << kv::text::Utf8FromGbk(o.error);
    }
    ExpectBooksAsBefore(before, Take(db_));
}

// A folio balance that reads as no number (damage another program left) stops the reversal
// whole, with the cashier's reason instead of the library's text.
TEST_F(Reversal, ABalanceThatIsNoNumberStopsItAndNothingIsWritten) {
    const long invoice = MergeAndFindGuestFiveFolioA();
    ASSERT_NE(invoice, 0);
    const char* notANumber = kvtest::Quirks::HasServerProcess() ? "'NaN'" : "'inf'";
    db_.Exec(Format("UPDATE folio SET balance = %s WHERE gstacct = 5 AND code = 'A'", notANumber));
    const std::string damaged = Dump();

    auto o = Reverse(invoice);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(kv::text::Utf8FromGbk(o.error), "帐本或档案的金额不是有效数字，数据有误");
    EXPECT_EQ(Dump(), damaged);
}

// A receipt merged with an amount its column cannot hold (SQLite kept 1e20 as a floating-point
// number, and an earlier merge let it through): the reversal refuses it, naming the copy.
TEST_F(Reversal, AnAmountBeyondItsColumnStopsItAndNothingIsWritten) {
    if (kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "the server's decimal column cannot hold it";
    const long invoice = MergeAndFindGuestFiveFolioA();
    ASSERT_NE(invoice, 0);
    const long copy = Copies(invoice).front();  // R1's, the first original
    db_.Exec(
        Format("UPDATE trans SET amount = 1e20 WHERE serial IN (%ld, %d)", copy, Serial("R1")));
    const std::string changed = Dump();

    auto o = Reverse(invoice);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(kv::text::Utf8FromGbk(o.error),
              Format("金额超出范围：帐目 %ld (10 R1合帐GST101张三-> 1e+20)", copy));
    EXPECT_EQ(Dump(), changed);
}

// ---- races -------------------------------------------------------------------------------------

class ReversalRace : public Reversal {
  public:
    // Runs a and b at once. On a server a third connection holds `lockSql`'s rows until both
    // wait, so that they overlap for certain; SQLite's write transaction serializes them.
    void RunBoth(const std::string& lockSql, const std::function<void()>& a,
                 const std::function<void()>& b) {
        if (!kvtest::Quirks::HasServerProcess()) {
            std::thread ta(a), tb(b);
            ta.join();
            tb.join();
            return;
        }
        auto holder = db_.OpenNative();
        holder->Exec("BEGIN; " + lockSql + " FOR UPDATE");
        std::thread ta(a);
        const bool firstWaits = WaitForWaiting(1);
        std::thread tb(b);
        const bool bothWait = firstWaits && WaitForWaiting(2);
        holder->Exec("COMMIT");
        ta.join();
        tb.join();
        EXPECT_TRUE(bothWait) << "the two did not overlap";
    }
};

TEST_F(ReversalRace, TwoWorkstationsReversingOneReceiptOneSucceeds) {
    const Snapshot before = Take(db_);
    const std::vector<long> receipts = Merge(kTargets[0]);
    auto da = Connect(), dbb = Connect();
    Outcome a, b;
    RunBoth(
        Format("SELECT * FROM receipt WHERE invoice = %ld", receipts[0]),
        [&] { a = ReverseOn(*da, receipts[0]); }, [&] { b = ReverseOn(*dbb, receipts[0]); });
    EXPECT_NE(a.ok, b.ok) << kv::text::Utf8FromGbk(a.error + " / " + b.error);
    const std::string refused = a.ok ? b.error : a.error;
    EXPECT_NE(refused.find(G("已撤销")), std::string::npos) << kv::text::Utf8FromGbk(refused);
    // Reversed once: with the other receipts reversed too the books are as before.
    for (std::size_t i = 1; i < receipts.size(); ++i) ASSERT_TRUE(Reverse(receipts[i]).ok);
    ExpectBooksAsBefore(before, Take(db_));
}

TEST_F(ReversalRace, AReversalAndAMergeMovingACopyOnwardOneSucceeds) {
    const std::vector<long> receipts = Merge(kTargets[0]);
    const long invoice = receipts[0];
    const long copy = Copies(invoice).front();

    // A workstation combining the target guest's bill into the company: the copy is ticked.
    auto ws = NewWorkstation();
    ws->accounts = {{kTargetRegister, kTargetGuest, G("888"), G("王五")}};
    kv::dialogs::LoadTrans(*ws->query, ws->accounts, ws->postings);
    std::vector<kv::dialogs::TickRow> rows;
    for (std::size_t i = 0; i < ws->postings.Count(); ++i) {
        const TransItem& p = ws->postings[i];
        const double shown = p.TransCode > 100 ? -p.Amount : p.Amount;
        rows.push_back({p.Serial == copy ? "1" : "0", Format("%d", p.TransCode),
                        kv::text::AmountText(shown, false), Format("%zu", i)});
    }
    kv::dialogs::SelectionResult s = kv::dialogs::CollectSelection(rows, ws->postings);
    ASSERT_TRUE(s.any);
    ws->tickedDebit = s.tickedDebit;
    ws->tickedCredit = s.tickedCredit;
    const MergeTarget company = Target(2, kCompany, "A", "", "华达公司");

    auto rdb = Connect();
    Outcome reversal, merge;
    RunBoth(
        Format("SELECT * FROM trans WHERE serial = %ld", copy),
        [&] { reversal = ReverseOn(*rdb, invoice); }, [&] { merge = Execute(*ws, company); });
    ASSERT_NE(reversal.ok, merge.ok)
        << kv::text::Utf8FromGbk(reversal.error) << " / " << merge.error;
    const std::string settled =
        db_.Scalar(Format("SELECT settled FROM trans WHERE serial = %ld", copy));
    const std::string canceled =
        db_.Scalar(Format("SELECT canceled FROM receipt WHERE invoice = %ld", invoice));
    if (reversal.ok) {
        EXPECT_EQ(settled, "4");
    } else {
        EXPECT_EQ(settled, "2");
        EXPECT_EQ(canceled, "0");
        EXPECT_NE(reversal.error.find(G("已转出")), std::string::npos)
            << kv::text::Utf8FromGbk(reversal.error);
    }
}

// ---- a fault at each write step
// -------------------------------------------------------------------

class ReversalStepFaults : public Reversal, public ::testing::WithParamInterface<kvrel::Fault> {};

// The write steps of the reversal of guest 5's folio A (R1 80.00, ZERO 80.00 and PAY1 30.00
// into the target guest): three copies and one summary voided, three originals reopened, the
// source folio, the source profile (net 130), the target folio, the target profile, the receipt.
constexpr int kWriteSteps = 3 + 1 + 3 + 1 + 1 + 1 + 1 + 1;

TEST_P(ReversalStepFaults, NothingRemainsOfAReversalFaultedAtAnyWriteStep) {
    if (GetParam() == kvrel::Fault::Terminate && !kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "no server connection to end";
    const std::vector<long> receipts = Merge(kTargets[0]);
    long invoice = 0;
    for (long r : receipts)
        if (Copies(r).size() == 3) invoice = r;
    ASSERT_NE(invoice, 0);
    kvrel::InstallStepFaults(db_);
    for (int k = 1;; ++k) {
        ASSERT_LE(k, kWriteSteps + 1) << "the reversal never got through";
        SCOPED_TRACE(Format("fault at step %d", k));
        kvrel::FaultAtStep(db_, k, GetParam());
        const std::string before = Dump();
        Outcome o = Reverse(invoice);
        if (o.ok) {
            EXPECT_EQ(k - 1, kWriteSteps);
            break;
        }
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(o.error.find('\n'), std::string::npos);
        EXPECT_EQ(Dump(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReversalStepFaults,
                         ::testing::Values(kvrel::Fault::Raise, kvrel::Fault::Terminate),
                         [](const auto& info) {
                             return std::string(kvrel::FaultName(info.param));
                         });

// A merge of guest 5's folio A with R1 and PAY1 split and ZERO whole into the target guest, then
// its reversal, each faulted at every write step in turn: nothing remains of a faulted one, and
// the first that gets through has had every write step faulted. The merge's steps: the
// receipt, three rewrites, three copies and two remainders, the summary, the receipt's
// completion, the source folio and profile (net 20.00), the target folio and profile. The
// reversal's: three copies, two remainders and the summary voided, three originals reopened,
// the two folios, the two profiles, the receipt.
constexpr int kSplitMergeSteps = 1 + 3 + 3 + 2 + 1 + 1 + 1 + 1 + 1 + 1;
constexpr int kSplitReversalSteps = 3 + 2 + 1 + 3 + 1 + 1 + 1 + 1 + 1;

class SplitStepFaults : public SplitReversal, public ::testing::WithParamInterface<kvrel::Fault> {};

TEST_P(SplitStepFaults, NothingRemainsOfASplitMergeOrItsReversalFaultedAtAnyWriteStep) {
    if (GetParam() == kvrel::Fault::Terminate && !kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "no server connection to end";
    const Snapshot opening = Take(db_);
    kvrel::InstallStepFaults(db_);
    const std::vector<std::string> ticks = {"R1", "PAY1", "ZERO"};
    const std::map<std::string, long long> parts = {{"R1", 3000}, {"PAY1", 1000}};
    long invoice = 0;
    for (int k = 1;; ++k) {
        ASSERT_LE(k, kSplitMergeSteps + 1) << "the merge never got through";
        SCOPED_TRACE(Format("merge faulted at step %d", k));
        kvrel::FaultAtStep(db_, k, GetParam());
        auto ws = NewWorkstation();
        ASSERT_TRUE(LoadAndTick(*ws, ticks, parts));
        const std::string before = Dump();
        const Outcome o = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
        if (o.ok) {
            EXPECT_EQ(k - 1, kSplitMergeSteps);
            break;
        }
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(Dump(), before);
    }
    kvrel::FaultAtStep(db_, 0, GetParam());
    invoice = std::atol(db_.Scalar("SELECT MAX(invoice) FROM receipt WHERE gstacct = 5").c_str());
    ASSERT_NE(RemainderOf(invoice, "PAY1"), 0);
    for (int k = 1;; ++k) {
        ASSERT_LE(k, kSplitReversalSteps + 1) << "the reversal never got through";
        SCOPED_TRACE(Format("reversal faulted at step %d", k));
        kvrel::FaultAtStep(db_, k, GetParam());
        const std::string before = Dump();
        const Outcome o = Reverse(invoice);
        if (o.ok) {
            EXPECT_EQ(k - 1, kSplitReversalSteps);
            break;
        }
        EXPECT_FALSE(o.error.empty());
        EXPECT_EQ(o.error.find('\n'), std::string::npos);
        EXPECT_EQ(Dump(), before);
    }
    ExpectBooksAsBefore(opening, Take(db_));
}

INSTANTIATE_TEST_SUITE_P(Faults, SplitStepFaults,
                         ::testing::Values(kvrel::Fault::Raise, kvrel::Fault::Terminate),
                         [](const auto& info) {
                             return std::string(kvrel::FaultName(info.param));
                         });

// The server ends the connection at the commit: nothing is written, the reason says so, and
// the same connection object reverses the receipt once the fault is gone (opened again).
TEST_F(Reversal, ConnectionEndsDuringTheCommit) {
    if (!kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "needs a database server whose connections can be ended";
    const std::vector<long> receipts = Merge(kTargets[0]);
    db_.Exec(
        "CREATE FUNCTION kv_end() RETURNS trigger AS $$ BEGIN PERFORM "
        "pg_terminate_backend(pg_backend_pid()); RETURN NULL; END $$ LANGUAGE plpgsql");
    db_.Exec(
        "CREATE CONSTRAINT TRIGGER kv_at_commit AFTER UPDATE ON receipt DEFERRABLE INITIALLY "
        "DEFERRED FOR EACH ROW EXECUTE FUNCTION kv_end()");
    const std::string before = Dump();
    auto db = Connect();
    Outcome o = ReverseOn(*db, receipts[0]);
    EXPECT_FALSE(o.ok);
    EXPECT_NE(o.error.find(G("撤销没有生效")), std::string::npos) << kv::text::Utf8FromGbk(o.error);
    EXPECT_EQ(Dump(), before);
    db_.Exec("DROP TRIGGER kv_at_commit ON receipt");
    o = ReverseOn(*db, receipts[0]);
    EXPECT_TRUE(o.ok) << kv::text::Utf8FromGbk(o.error);
}

// The reason is written trimmed and cut to the column's 255 bytes, never inside a character.
TEST(ReversalReason, TrimmedAndCutAtACharacterBoundary) {
    std::string zhang;
    for (int i = 0; i < 128; ++i) zhang += G("张");  // 256 bytes
    const struct {
        std::string given, written;
    } kCases[] = {
        {"  wrong room  ", "wrong room"},
        {"   ", ""},
        {zhang, zhang.substr(0, 254)},
        {"a" + zhang, "a" + zhang.substr(0, 254)},
    };
    for (const auto& c : kCases) EXPECT_EQ(CombineReversal::ReasonText(c.given), c.written);
}

}  // namespace
}  // namespace mergetest
