// Successful merges, one row of the table per worked example: every column the merge writes in
// TRANS, RECEIPT, FOLIO and the profile tables is checked, every other row and column must be
// as before, and the balance identities must hold to the cent.
#include <cmath>
#include <regex>
#include <set>

#include "platform/text/Cut.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

// What the copies of a posting carry as texts, by posting key (UTF-8).
struct CopyTexts {
    const char* refer;
    const char* txfrRoom;
    const char* txfrName;
};
const std::map<std::string, CopyTexts> kCopyTexts = {
    {"R1", {"R1合帐GST101张三->", "101", "张三"}},
    {"PAY1", {"PAY1合帐GST101张三->", "101", "张三"}},
    {"R3", {"R3合帐GST101张三->", "101", "张三"}},
    {"ZERO", {"ZERO合帐GST101张三->", "101", "张三"}},
    // 28 bytes: the next character would end at byte 30. The room cut to 6 bytes ends inside
    // 层, the 40-byte name cut to 30 bytes inside 戊.
    {"押金1234", {"押金1234合帐GSTV号楼层1X一二", "V号楼", "X一二三四五六七八九十甲乙丙丁"}},
    {"LONGREF-0123456789-ABCDEFGHIJKLMNOP",
     {"LONGREF-0123456789-ABCDEFGHIJ", "V号楼", "X一二三四五六七八九十甲乙丙丁"}},
    {"CENT", {"CENT合帐GSTV号楼层1X一二三四", "V号楼", "X一二三四五六七八九十甲乙丙丁"}},
};

struct BatchX {
    int32_t acct;
    const char* letter;
    const char* net;  // receipt and summary amount
    std::vector<const char*> keys;
};
// A folio row after the merge; null amounts stay as they were.
struct FolioX {
    const char* column;
    int32_t acct;
    const char* code;
    const char *debit, *credit, *txfred, *balance;
};
// A profile row after the merge: amount columns and their values; the row is stamped.
struct ProfileX {
    const Table* table;
    int32_t acct;
    std::vector<std::pair<const char*, const char*>> amounts;
};

struct Case {
    const char* name;
    int32_t kind, acct;
    const char* folio;
    const char* room;  // TargetRoom, UTF-8
    const char* targetName;
    std::vector<const char*> ticks;
    std::vector<BatchX> batches;
    const char* copyFolio;
    const char* summaryRefer;  // UTF-8
    std::vector<FolioX> folios;
    std::vector<ProfileX> profiles;
};

// Seeded balances (MergeHotel.cpp): folio 5A 80/30/12.50/50, 5B 45.50/0/0/45.50,
// 6A 25/25/0/0, 6B 0/24.99/0/-24.99, 501A 10/0/0/10, 601 group A 100/0/0/100, others 0.
// Profiles: guest 5 125.50/30/95.50, guest 6 25/49.99/-24.99, guest 501 10/0/NULL, group 601
// charge 100 credit 0 postconstrain 1000 balance 100, TaMain 701/702/707 all 0.
// clang-format off
const Case kCases[] = {
    {"GuestTargetOneCharge", 0, kTargetGuest, "A", "888", "王五",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "A", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"gstacct", kTargetGuest, "A", "90.00", "0", nullptr, "90.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "90.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},

    {"GuestTargetCreditAlone", 0, kTargetGuest, "A", "888", "王五",
     {"PAY1"}, {{5, "A", "-30.00", {"PAY1"}}}, "A", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "-17.50", "80.00"},
      {"gstacct", kTargetGuest, "A", "10.00", "30.00", nullptr, "-20.00"}},
     {{&kGstProfile, 5, {{"Debit", "95.50"}, {"Balance", "125.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "10.00"}, {"Credit", "30.00"}, {"Balance", "-30.00"}}}}},

    {"TwoBatchesFoliosAThenB", 0, kTargetGuest, "A", "888", "王五",
     {"R3", "R1", "PAY1"}, {{5, "A", "50.00", {"R1", "PAY1"}}, {5, "B", "45.50", {"R3"}}},
     "A", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "62.50", "0"},
      {"gstacct", 5, "B", nullptr, nullptr, "45.50", "0"},
      {"gstacct", kTargetGuest, "A", "135.50", "30.00", nullptr, "105.50"}},
     {{&kGstProfile, 5, {{"Debit", "221.00"}, {"Balance", "0"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "135.50"}, {"Credit", "30.00"}, {"Balance", "95.50"}}}}},

    // Net 0: the folio is written (by 0.00), the source profile is left alone. Also the
    // 40-byte name, the long room and the long reference, each cut at a GBK boundary.
    {"ChargesAndCreditsCancel", 0, kTargetGuest, "A", "888", "王五",
     {"押金1234", "LONGREF-0123456789-ABCDEFGHIJKLMNOP"},
     {{6, "A", "0.00", {"押金1234", "LONGREF-0123456789-ABCDEFGHIJKLMNOP"}}}, "A", "Comb.->888王五",
     {{"gstacct", 6, "A", nullptr, nullptr, "0", "0"},
      {"gstacct", kTargetGuest, "A", "35.00", "25.00", nullptr, "10.00"}},
     {{&kGstProfile, kTargetGuest, {{"Debit", "35.00"}, {"Credit", "25.00"}, {"Balance", "0"}}}}},

    // Both ticked totals 0: the target folio is still required and written, no profile moves.
    {"BothTickedTotalsZero", 0, kTargetGuest, "A", "888", "王五",
     {"ZERO"}, {{5, "A", "0.00", {"ZERO"}}}, "A", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "12.50", "50.00"},
      {"gstacct", kTargetGuest, "A", "10.00", "0", nullptr, "10.00"}},
     {}},

    // One cent of net amount over two batches is enough to move the source profile.
    {"OneCentMovesTheProfile", 0, kTargetGuest, "A", "888", "王五",
     {"押金1234", "CENT"}, {{6, "A", "25.00", {"押金1234"}}, {6, "B", "-24.99", {"CENT"}}},
     "A", "Comb.->888王五",
     {{"gstacct", 6, "A", nullptr, nullptr, "25.00", "-25.00"},
      {"gstacct", 6, "B", nullptr, nullptr, "-24.99", "0"},
      {"gstacct", kTargetGuest, "A", "35.00", "24.99", nullptr, "10.01"}},
     {{&kGstProfile, 6, {{"Debit", "25.01"}, {"Balance", "-25.00"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "35.00"}, {"Credit", "24.99"}, {"Balance", "0.01"}}}}},

    {"GroupTarget", 1, kGroup, "A", "", "春之旅",
     {"R1", "PAY1"}, {{5, "A", "50.00", {"R1", "PAY1"}}}, "A", "Comb.->Grp春之旅",
     {{"gstacct", 5, "A", nullptr, nullptr, "62.50", "0"},
      {"grpacct", kGroup, "A", "180.00", "30.00", nullptr, "150.00"}},
     {{&kGstProfile, 5, {{"Debit", "175.50"}, {"Balance", "45.50"}}},
      {&kGrpProfile, kGroup, {{"Charge", "180.00"}, {"Credit", "30.00"}, {"PostConstrain", "950.00"},
                              {"Balance", "150.00"}}}}},

    {"CompanyTarget", 2, kCompany, "A", "", "华达公司",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "A", "Comb.->Cmp华达公司",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"compacct", kCompany, "A", "80.00", "0", nullptr, "80.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kTaMain, kCompany, {{"varcharge", "80.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},

    {"TravelAgentTarget", 3, kAgent, "A", "", "环球旅行社",
     {"PAY1"}, {{5, "A", "-30.00", {"PAY1"}}}, "A", "Comb.->Ta环球旅行社",
     {{"gstacct", 5, "A", nullptr, nullptr, "-17.50", "80.00"},
      {"compacct", kAgent, "A", "0", "30.00", nullptr, "-30.00"}},
     {{&kGstProfile, 5, {{"Debit", "95.50"}, {"Balance", "125.50"}}},
      {&kTaMain, kAgent, {{"varcharge", "0"}, {"Credit", "30.00"}, {"Balance", "-30.00"}}}}},

    {"SpecialTargetKind7", 7, kSpecial, "A", "", "特殊帐",
     {"R3"}, {{5, "B", "45.50", {"R3"}}}, "A", "Comb.->Spc特殊帐",
     {{"gstacct", 5, "B", nullptr, nullptr, "45.50", "0"},
      {"compacct", kSpecial, "A", "45.50", "0", nullptr, "45.50"}},
     {{&kGstProfile, 5, {{"Debit", "171.00"}, {"Balance", "50.00"}}},
      {&kTaMain, kSpecial, {{"varcharge", "45.50"}, {"Credit", "0"}, {"Balance", "45.50"}}}}},

    // A negative kind keeps no profile: only the source profile moves.
    {"NegativeKindNoProfile", -1, kNoProfile, "A", "", "挂帐",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "A", "Comb.->Spc挂帐",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"compacct", kNoProfile, "A", "80.00", "0", nullptr, "80.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}}}},

    // An empty target folio: the copies go to A and so does the balance (not to the row whose
    // code is empty); the receipt names folio A too.
    {"EmptyTargetFolioMeansA", 0, kTargetGuest, "", "888", "王五",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "A", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"gstacct", kTargetGuest, "A", "90.00", "0", nullptr, "90.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "90.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},

    // Blanks around the host's folio code: copies, receipt and balance all name the trimmed code.
    {"TargetFolioWithBlanksAfter", 0, kTargetGuest, "A ", "888", "王五",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "A", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"gstacct", kTargetGuest, "A", "90.00", "0", nullptr, "90.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "90.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},
    {"TargetFolioWithBlanksBefore", 0, kTargetGuest, " B", "888", "王五",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "B", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"gstacct", kTargetGuest, "B", "80.00", "0", nullptr, "80.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "90.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},

    {"GuestTargetFolioB", 0, kTargetGuest, "B", "888", "王五",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "B", "Comb.->888王五",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"gstacct", kTargetGuest, "B", "80.00", "0", nullptr, "80.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "90.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},

    // "Comb.->88" and 12 two-byte characters: cut to 30 bytes inside the eleventh.
    {"LongTargetNameCutInSummary", 0, kTargetGuest, "A", "88", "一二三四五六七八九十甲乙",
     {"R1"}, {{5, "A", "80.00", {"R1"}}}, "A", "Comb.->88一二三四五六七八九十",
     {{"gstacct", 5, "A", nullptr, nullptr, "92.50", "-30.00"},
      {"gstacct", kTargetGuest, "A", "90.00", "0", nullptr, "90.00"}},
     {{&kGstProfile, 5, {{"Debit", "205.50"}, {"Balance", "15.50"}}},
      {&kGstProfile, kTargetGuest, {{"Debit", "90.00"}, {"Credit", "0"}, {"Balance", "80.00"}}}}},
};
// clang-format on

const std::string kClock = "\x01clock";  // expected value: a clock text HH:MM:SS

std::string Show(const std::optional<std::string>& v) {
    return v ? "'" + *v + "'" : "NULL";
}

void ExpectRow(const Row& actual, const Row& expected, const std::string& label) {
    static const std::regex clock("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$");
    for (const auto& [field, want] : expected) {
        auto it = actual.find(field);
        ASSERT_NE(it, actual.end()) << label << ": no field " << field;
        if (want && *want == kClock) {
            EXPECT_TRUE(it->second && std::regex_match(*it->second, clock))
                << label << "." << field << " = " << Show(it->second) << ", not a clock text";
        } else {
            EXPECT_EQ(Show(it->second), Show(want)) << label << "." << field;
        }
    }
}

std::string Num(long v) {
    return std::to_string(v);
}

void PrintTo(const Case& k, std::ostream* os) {
    *os << k.name;
}

// Each worked example on the shipped tables and on each variant a hotel's own database may have.
using CaseOnSchema = std::tuple<Case, kvtest::Schema>;
class MergeCases : public MergeHotel, public ::testing::WithParamInterface<CaseOnSchema> {
  public:
    MergeCases() : MergeHotel(std::get<1>(GetParam())) {}
};

TEST_P(MergeCases, WritesEveryColumnAndKeepsTheBalances) {
    const Case& k = std::get<0>(GetParam());
    const kvtest::Schema schema = db_.schema();
    auto ws = NewWorkstation();
    std::vector<std::string> ticks(k.ticks.begin(), k.ticks.end());
    ASSERT_TRUE(LoadAndTick(*ws, ticks));
    const MergeTarget target = Target(k.kind, k.acct, k.folio, k.room, k.targetName);
    const Snapshot before = Take(db_);

    Outcome outcome = Execute(*ws, target);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    const Snapshot after = Take(db_);

    const std::string biz = kBusinessDateText;
    const std::string clerk = G(kClerkUtf8);
    std::set<int32_t> ticked;
    for (const char* key : k.ticks) ticked.insert(Serial(key));

    // RECEIPT: the old rows stay, one new row per batch, numbered by the database in batch
    // order (below the other workstation's receipt on a backend with a sequence).
    for (const auto& [invoice, row] : before[kReceipt])
        ExpectRow(after[kReceipt].at(invoice), row, "receipt " + Num(invoice));
    std::vector<long> newReceipts;
    for (const auto& [invoice, row] : after[kReceipt])
        if (!before[kReceipt].count(invoice)) newReceipts.push_back(invoice);
    ASSERT_EQ(newReceipts.size(), k.batches.size());
    std::map<std::string, long> receiptOf;  // posting key -> receipt
    std::vector<long> receiptByBatch;
    for (const BatchX& b : k.batches) {
        long found = 0;
        for (long invoice : newReceipts) {
            const Row& r = after[kReceipt].at(invoice);
            if (r.at("GstAcct") == Num(b.acct) && r.at("Folio") == std::string(b.letter))
                found = invoice;
        }
        ASSERT_NE(found, 0) << "no receipt for account " << b.acct << " folio " << b.letter;
        receiptByBatch.push_back(found);
        for (const char* key : b.keys) receiptOf[key] = found;

        Row want = LeftAloneRow(kReceipt, schema);
        want["Invoice"] = Num(found);
        want["GstAcct"] = Num(b.acct);
        want["Date"] = biz;
        want["Time"] = kClock;
        want["Clerk"] = clerk;
        want["Amount"] = Money(b.net);
        want["Folio"] = b.letter;
        want["TxfrAcctType"] = Num(static_cast<uint8_t>(k.kind));
        want["CityLedger"] = "0";
        want["TxfrFolio"] = k.copyFolio;
        if (k.kind == 0) {
            want["TxfrGstAcct"] = Num(k.acct);
            want["TxfrRoom"] = G(k.room);
        } else if (k.kind == 1) {
            want["TxfrGrpAcct"] = Num(k.acct);
        } else {
            want["TxfrCompAcct"] = Num(k.acct);
        }
        ExpectRow(after[kReceipt].at(found), want, "new receipt " + Num(found));
    }
    for (std::size_t i = 1; i < receiptByBatch.size(); ++i)
        EXPECT_LT(receiptByBatch[i - 1], receiptByBatch[i]) << "batches out of order";

    // TRANS: moved postings rewritten, nothing else of the old rows changed.
    for (const auto& [serial, row] : before[kTrans]) {
        Row want = row;
        if (ticked.count(static_cast<int32_t>(serial))) {
            std::string key;
            for (const char* kk : k.ticks)
                if (Serial(kk) == serial) key = kk;
            want["Settled"] = "2";
            want["ReceiptNo"] = Num(receiptOf.at(key));
            want["ReceiptDate"] = biz;
            want["ReceiptTime"] = kClock;
            want["SettledClerk"] = clerk;
        }
        ExpectRow(after[kTrans].at(serial), want, "posting " + Num(serial));
    }
    std::vector<long> added;
    for (const auto& [serial, row] : after[kTrans])
        if (!before[kTrans].count(serial)) added.push_back(serial);
    ASSERT_EQ(added.size(), k.ticks.size() + k.batches.size());

    long lastSerialOfBatch = 0;
    for (std::size_t bi = 0; bi < k.batches.size(); ++bi) {
        const BatchX& b = k.batches[bi];
        const long receipt = receiptByBatch[bi];
        // The summary: every column.
        std::vector<long> summaries;
        for (long s : added)
            if (after[kTrans].at(s).at("TransCode") == std::string("191") &&
                after[kTrans].at(s).at("ReceiptNo") == Num(receipt))
                summaries.push_back(s);
        ASSERT_EQ(summaries.size(), 1u) << "summaries of receipt " << receipt;
        const long summary = summaries[0];
        const MergeAccount* account = nullptr;
        for (const MergeAccount& a : ws->accounts)
            if (a.GstAcct == b.acct) account = &a;
        Row want = LeftAloneRow(kTrans, schema);
        want["Serial"] = Num(summary);
        want["Register"] = Num(account->Register);
        want["GstAcct"] = Num(b.acct);
        want["GrpAcct"] = "-1";
        want["CompanyAcct"] = "-1";
        want["Date"] = biz;
        want["MemoDate"] = biz;
        want["ReceiptDate"] = biz;
        want["Time"] = kClock;
        want["ReceiptTime"] = kClock;
        want["TransCode"] = "191";
        want["Room"] = G(kv::text::Trim(k.room));
        want["Refer"] = G(k.summaryRefer);
        want["Folio"] = b.letter;
        want["Amount"] = want["ForeignAmount"] = want["MemoAmount"] = Money(b.net);
        want["ExCode"] = "";
        want["ExRate"] = Money("1");
        want["Discount"] = Money("0");
        want["Comment"] = "Comb.folio";
        want["ReceiptNo"] = Num(receipt);
        want["Settled"] = "1";
        want["Clerk"] = want["SettledClerk"] = clerk;
        want["Mark"] = "3";
        want["Persons"] = want["Meal"] = "-1";
        ExpectRow(after[kTrans].at(summary), want, "summary " + Num(summary));

        // The copies: the moved posting's columns, with the target's account and texts.
        for (const char* key : b.keys) {
            const CopyTexts& texts = kCopyTexts.at(key);
            std::vector<long> copies;
            for (long s : added)
                if (after[kTrans].at(s).at("Refer") == G(texts.refer)) copies.push_back(s);
            ASSERT_EQ(copies.size(), 1u) << "copies of " << key;
            const long copy = copies[0];
            EXPECT_GT(copy, lastSerialOfBatch) << key << " copied before an earlier batch";
            EXPECT_LT(copy, summary) << key << " copied after its summary";
            Row w = before[kTrans].at(Serial(key));
            w["Serial"] = Num(copy);
            w["PosID"] = LeftAloneRow(kTrans, schema).at("PosID");
            w["Date"] = biz;
            w["Audit"] = "2";
            w["Mark"] = "3";
            w["TxfrGstAcct"] = Num(b.acct);
            w["TxfrGrpAcct"] = "-1";
            w["TxfrCompAcct"] = "-1";
            w["TxfrReceipt"] = Num(receipt);
            w["TxfrRoom"] = G(texts.txfrRoom);
            w["TxfrName"] = G(texts.txfrName);
            w["Refer"] = G(texts.refer);
            w["Comment"] = G("备注 note");
            w["GstAcct"] = w["GrpAcct"] = w["CompanyAcct"] = w["Register"] = "-1";
            if (k.kind == 0) {
                w["GstAcct"] = Num(k.acct);
                w["Register"] = Num(kTargetRegister);
            } else if (k.kind == 1) {
                w["GrpAcct"] = Num(k.acct);
            } else {
                w["CompanyAcct"] = Num(k.acct);
            }
            w["Folio"] = k.copyFolio;
            ExpectRow(after[kTrans].at(copy), w, std::string("copy of ") + key);
        }
        lastSerialOfBatch = summary;
    }

    // FOLIO: the listed rows take their new amounts, every other value stays.
    ASSERT_EQ(after[kFolio].size(), before[kFolio].size());
    for (const auto& [serial, row] : before[kFolio]) {
        Row want = row;
        for (const FolioX& f : k.folios) {
            const std::string field = std::string(f.column) == "gstacct"   ? "GstAcct"
                                      : std::string(f.column) == "grpacct" ? "GrpAcct"
                                                                           : "CompAcct";
            if (row.at(field) != Num(f.acct) || row.at("Code") != std::string(f.code)) continue;
            if (f.debit) want["Debit"] = Money(f.debit);
            if (f.credit) want["Credit"] = Money(f.credit);
            if (f.txfred) want["Txfred"] = Money(f.txfred);
            if (f.balance) want["Balance"] = Money(f.balance);
        }
        ExpectRow(after[kFolio].at(serial), want, "folio " + Num(serial));
    }

    // Profiles: the listed rows take their new amounts and the merge's stamp.
    for (const Table* t : {&kGstProfile, &kGrpProfile, &kTaMain}) {
        const char* clerkField = t == &kGstProfile   ? "ChangeClerk"
                                 : t == &kGrpProfile ? "ChgClerk"
                                                     : "Chg_clerk";
        const char* dateField = t == &kGstProfile   ? "ChangeDate"
                                : t == &kGrpProfile ? "ChgDate"
                                                    : "Chg_date";
        const char* timeField = t == &kGstProfile   ? "ChangeTime"
                                : t == &kGrpProfile ? "ChgTime"
                                                    : "Chg_time";
        ASSERT_EQ(after[*t].size(), before[*t].size());
        for (const auto& [acct, row] : before[*t]) {
            Row want = row;
            for (const ProfileX& p : k.profiles) {
                if (p.table != t || p.acct != acct) continue;
                for (const auto& [field, value] : p.amounts) want[field] = Money(value);
                want[clerkField] = clerk;
                want[dateField] = biz;
                want[timeField] = kClock;
            }
            ExpectRow(after[*t].at(acct), want, std::string(t->name) + " " + Num(acct));
        }
    }

    // Balance identities, to the cent: money moves, none is made. The source folios' balances
    // fall and their transferred totals rise by what the receipts carry, the target folio's
    // debit, credit and balance rise by the ticked totals, and nothing else moves.
    long long balanceChange = 0, txfredChange = 0, receipts = 0, summaries = 0;
    for (const auto& [serial, row] : after[kFolio]) {
        balanceChange += Cents(row.at("Balance")) - Cents(before[kFolio].at(serial).at("Balance"));
        txfredChange += Cents(row.at("Txfred")) - Cents(before[kFolio].at(serial).at("Txfred"));
    }
    for (long invoice : newReceipts) receipts += Cents(after[kReceipt].at(invoice).at("Amount"));
    for (long s : added)
        if (after[kTrans].at(s).at("TransCode") == std::string("191"))
            summaries += Cents(after[kTrans].at(s).at("Amount"));
    const long long net =
        std::llround(ws->tickedDebit * 100) - std::llround(ws->tickedCredit * 100);
    EXPECT_EQ(balanceChange, 0);
    EXPECT_EQ(txfredChange, net);
    EXPECT_EQ(receipts, net);
    EXPECT_EQ(summaries, net);

    // The moved postings are no longer picked; the account set holds trimmed texts.
    for (const TransItem& p : ws->postings) EXPECT_FALSE(p.Picked) << p.Serial;
    for (const BatchX& b : k.batches) {
        for (const MergeAccount& a : ws->accounts) {
            EXPECT_TRUE(a.GstAcct != b.acct || a.Room == kv::text::Trim(a.Room)) << a.GstAcct;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Merge, MergeCases,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const ::testing::TestParamInfo<CaseOnSchema>& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

}  // namespace
}  // namespace mergetest
