// Hostile values in the database and in the room text, on every backend: NULL in every column
// that may hold it, texts at and over their maxima, broken GBK, amounts that are not numbers or
// are huge, rooms and folio codes full of quotes, backslashes, semicolons and comment markers.
// Nothing crashes, nothing reaches SQL but as a value, and a merge writes only the columns a
// merge writes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combine/AccountSetBuilder.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/reliability/Bank.h"
#include "tests/reliability/Tables.h"
#include "tests/support/TestDatabase.h"

namespace kvrel {
namespace {

using kv::hotel::AccountKind;
using kv::hotel::AccountRef;
using kv::text::Format;
using kv::text::Gbk;

const std::vector<std::string> kMergeTables = {"trans",      "folio",      "receipt",
                                               "gstprofile", "grpprofile", "tamain"};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class Hostile : public ::testing::Test {
  protected:
    void SetUp() override {
        setup_ = std::make_unique<CDatabase>();
        setup_->OpenEx(db_.ConnectString());
    }

    using Snapshot = std::map<std::string, TableRows>;
    Snapshot Take() {
        Snapshot s;
        for (const std::string& t : kMergeTables) s[t] = ReadRows(db_, t);
        return s;
    }

    // Between the two snapshots only merges wrote: existing rows changed only in the columns a
    // merge writes, nothing removed, new rows only postings and receipts.
    void ExpectOnlyMergeWrites(const Snapshot& before, const Snapshot& after) {
        for (const std::string& t : kMergeTables) {
            for (const auto& [key, columns] : ChangedColumns(before.at(t), after.at(t))) {
                if (key[0] == '+') {
                    EXPECT_TRUE(t == "trans" || t == "receipt") << "a row was added to " << t;
                    continue;
                }
                EXPECT_NE(key[0], '-') << t << " row " << key.substr(1) << " was removed";
                for (const std::string& c : columns)
                    EXPECT_TRUE(MergeWritable(t).count(c))
                        << t << " row " << key << ": column " << c << " changed from "
                        << before.at(t).at(key).at(c).value_or("NULL") << " to "
                        << after.at(t).at(key).at(c).value_or("NULL");
            }
        }
    }

    // The rows a merge added to TRANS, as read natively (GBK on both backends).
    std::vector<NamedRow> Added(const Snapshot& before, const Snapshot& after) {
        std::vector<NamedRow> rows;
        for (const auto& [key, row] : after.at("trans"))
            if (!before.at("trans").count(key)) rows.push_back(row);
        return rows;
    }

    // The transaction codes 10 and 20 and a target of the kind with its folio "A"; returns
    // the target's account.
    static int32_t Basics(kv::hotel::HotelBuilder& h, AccountKind kind) {
        h.TransGroup("RM", "房费");
        h.TransCode(10, "房费", "RM");
        h.TransCode(20, "餐费", "RM");
        const int32_t acct = kind == AccountKind::Group ? h.Group("团") : h.Company("公司");
        h.Folio(AccountRef{kind, acct}, "A");
        return acct;
    }

    kvtest::TestDatabase db_;
    std::unique_ptr<CDatabase> setup_;
};

std::vector<bool> EveryOther(std::size_t rows) {
    std::vector<bool> ticked(rows);
    for (std::size_t i = 0; i < rows; i += 2) ticked[i] = true;
    return ticked;
}

// ---- NULL ------------------------------------------------------------------------------------

TEST_F(Hostile, NullInEveryNullableColumnThatDoesNotSelectTheRows) {
    BankPlan plan = SeedBank(*setup_, {.guests = 2, .postingsPerGuest = 4}, 5);
    const BankTarget* group = nullptr;
    const BankTarget* company = nullptr;
    for (const BankTarget& t : plan.targets) {
        if (t.kind == 1) group = &t;
        if (t.kind == 2) company = &t;
    }
    db_.Exec(Format("UPDATE reservation SET grpacct = %d", group->acct));
    // What picks the rows stays; every other column that may be NULL is.
    const std::map<std::string, std::set<std::string>> keep = {
        {"reservation", {"gstacct", "grpacct", "room", "status"}},
        {"trans",
         {"register", "gstacct", "grpacct", "companyacct", "transcode", "settled", "folio"}},
        {"folio", {"gstacct", "grpacct", "compacct", "code"}},
        {"trncfg", {"status"}},
        {"trngrp", {"status"}},
        {"room", {"status1"}},
    };
    int nulled = 0;
    for (const char* t : {"room", "reservation", "gstprofile", "grpprofile", "tamain", "trngrp",
                          "trncfg", "trans", "folio", "receipt"}) {
        std::string set;
        for (const std::string& c : NullableColumnsOf(db_, t)) {
            auto k = keep.find(t);
            if (k != keep.end() && k->second.count(c)) continue;
            set += (set.empty() ? "" : ", ") + ("\"" + c + "\" = NULL");
            ++nulled;
        }
        if (!set.empty()) db_.Exec(Format("UPDATE %s SET %s", t, set.c_str()));
    }
    ASSERT_GT(nulled, 300);
    const Ledger opening = Ledger::Read(db_.Native());
    const Snapshot before = Take();

    // A group merge of every other posting, then a room merge of the rest.
    Workstation first(db_.ConnectString());
    ASSERT_TRUE(first.Load(HostFor(*group, "A", "N1"), kv::dialogs::kGroupMarker, EveryOther));
    MergeRecord m1 = first.Merge();
    EXPECT_TRUE(m1.ok) << m1.error;
    Workstation second(db_.ConnectString());
    ASSERT_TRUE(second.Load(HostFor(*company, "B", "N2"), "101,102", TickAll));
    MergeRecord m2 = second.Merge();
    EXPECT_TRUE(m2.ok) << m2.error;

    ExpectOnlyMergeWrites(before, Take());
    Ledger expected = opening;
    expected.Expect(m1);
    expected.Expect(m2);
    EXPECT_TRUE(expected.Differences(Ledger::Read(db_.Native())).empty());
    BookCheck books;
    CheckBooks(db_.Native(), {m1, m2}, plan.seededPostings, books);
    EXPECT_TRUE(books.violations.empty()) << books.violations.front();
}

// ---- long and broken texts -------------------------------------------------------------------

// Texts of the written rows: never a split character, never over their widths.
void ExpectWrittenTexts(const std::vector<NamedRow>& added, const std::string& targetName) {
    ASSERT_FALSE(added.empty());
    for (const NamedRow& r : added) {
        const std::string serial = r.at("serial").value_or("?");
        for (const char* c : {"refer", "comment", "txfrname", "txfrroom", "room", "clerk"}) {
            const std::string v = r.at(c).value_or("");
            EXPECT_TRUE(kv::text::IsWellFormedGbk(v)) << "TRANS " << serial << " " << c;
        }
        const bool summary = r.at("transcode").value_or("") == "191";
        EXPECT_LE(r.at("refer").value_or("").size(), summary ? 30u : 29u) << serial;
        EXPECT_LE(r.at("txfrname").value_or("").size(), 30u) << serial;
        EXPECT_LE(r.at("txfrroom").value_or("").size(), 6u) << serial;
        if (summary) {
            EXPECT_EQ(r.at("refer").value_or("").rfind("Comb.->Grp" + targetName.substr(0, 2), 0),
                      0u)
                << serial;
        }
    }
}

TEST_F(Hostile, TextsAtAndOverTheirMaxima) {
    kv::hotel::HotelBuilder h(*setup_);
    h.TransGroup("RM", "房费");
    h.TransCode(10, "房费", "RM");
    const int32_t group = h.Group(Repeat("团", 150));  // 300 bytes
    h.Folio(AccountRef{AccountKind::Group, group}, "A");
    struct Guest {
        const char* room;
        std::string name, refer, comment;
    };
    const Guest guests[] = {
        {"101", Repeat("张", 15), "R" + Repeat("房", 127), "C" + Repeat("注", 127)},  // 30, 255
        {"1010101", "a" + Repeat("张", 15), Repeat("房", 150), Repeat("注", 150)},    // 31, 300
        {"102", Repeat("名", 200), Repeat(" 房", 20) + "  ", "  " + Repeat("注", 14) + "x  "},
    };
    for (const Guest& g : guests) {
        h.Room(g.room);
        const int32_t acct = h.Guest(g.name);
        const kv::hotel::StayRef stay = h.Stay(acct, g.room);
        h.Posting(stay, 10, "12.34", "A", {.Refer = g.refer, .Comment = g.comment});
        h.Folio(acct, "A");
    }
    const Snapshot before = Take();

    Workstation ws(db_.ConnectString());
    ASSERT_TRUE(
        ws.Load(HostFor({1, group, 0, {"A"}}, "A", Repeat("收", 100)), "101,1010101,102", TickAll));
    EXPECT_EQ(ws.postings().Count(), 3u);
    MergeRecord m = ws.Merge();
    ASSERT_TRUE(m.ok) << m.error;
    const Snapshot after = Take();
    ExpectOnlyMergeWrites(before, after);  // the originals keep their long texts whole
    ExpectWrittenTexts(Added(before, after), Gbk(Repeat("团", 150)));

    // A copy's comment is the original's as the module read it: the first 255 bytes at most.
    for (const NamedRow& r : Added(before, after)) {
        if (r.at("transcode").value_or("") == "191") continue;
        const std::string comment = r.at("comment").value_or("");
        EXPECT_LE(comment.size(), 255u);
        bool prefix = false;
        for (const Guest& g : guests)
            prefix = prefix || Gbk(g.comment).find(comment) != std::string::npos;
        EXPECT_TRUE(prefix) << "a copy's comment is not its original's";
    }
}

TEST_F(Hostile, BrokenGbkInTheDatabase) {
    kv::hotel::HotelBuilder h(*setup_);
    const int32_t group = Basics(h, AccountKind::Group);
    for (const char* room : {"101", "102"}) {
        h.Room(room);
        const int32_t acct = h.Guest("张三");
        h.Posting(h.Stay(acct, room), 10, "12.34", "A", {.Refer = "R", .Comment = "C"});
        h.Folio(acct, "A");
    }

    if (db_.backend() == kvtest::Backend::SQLite) {
        // SQLite keeps whatever bytes it is given: lone lead bytes, bad trail bytes, 0xFF.
        db_.Exec(
            "UPDATE gstprofile SET chnname = X'81' WHERE acct = (SELECT MIN(acct) FROM "
            "gstprofile)");
        db_.Exec(
            "UPDATE gstprofile SET chnname = X'61FF817FD5C5' WHERE acct = (SELECT "
            "MAX(acct) FROM gstprofile)");
        db_.Exec("UPDATE trans SET refer = X'7881', comment = X'FF2081'");
        db_.Exec("UPDATE reservation SET room = X'31303181' WHERE room = '102'");
        const Snapshot before = Take();
        Workstation ws(db_.ConnectString());
        ASSERT_TRUE(ws.Load(HostFor({1, group, 0, {"A"}}, "A", "K"), "101", TickAll));
        MergeRecord m = ws.Merge();
        ASSERT_TRUE(m.ok) << m.error;
        const Snapshot after = Take();
        ExpectOnlyMergeWrites(before, after);
        ExpectWrittenTexts(Added(before, after), Gbk("团"));
        // The room text the dialog hands over may carry the broken bytes too.
        Workstation again(db_.ConnectString());
        EXPECT_FALSE(again.Load(HostFor({1, group, 0, {"A"}}, "A", "K"), "101\x81", TickAll));
        return;
    }

    // The server checks its encoding: a character that GBK cannot hold (stored by a UTF-8
    // client) is refused when the module reads it, as a database error, and nothing is written.
    auto utf8 = db_.OpenNative();
    utf8->Exec("SET client_encoding TO 'UTF8'");
    utf8->Exec(
        "UPDATE gstprofile SET chnname = '张\xF0\x9F\x98\x80' WHERE acct = (SELECT "
        "MIN(acct) FROM gstprofile)");
    const std::string before = DumpTables(*utf8, kMergeTables);
    Workstation ws(db_.ConnectString());
    EXPECT_THROW(ws.Load(HostFor({1, group, 0, {"A"}}, "A", "K"), "101,102", TickAll),
                 CDBException);
    EXPECT_EQ(DumpTables(*utf8, kMergeTables), before);
}

// ---- amounts ---------------------------------------------------------------------------------

struct AmountCase {
    const char* name;
    const char* stored;  // written natively into TRANS Amount
    bool sqliteOnly;     // PostgreSQL's decimal column cannot hold it
    bool moves;          // the merge goes through, moving `cents`
    int64_t cents;
    const char* open = nullptr;    // a fault of the merge not mended yet: the case is skipped
    const char* reason = nullptr;  // how the cashier is told, UTF-8, when it does not move
};

// The case's name in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const AmountCase& c, std::ostream* os) {
    *os << c.name;
}

// atof reads what it can; a value that is no finite number must never reach a balance.
const AmountCase kAmounts[] = {
    {"Letters", "abc", true, true, 0},
    {"NumberThenLetters", "12abc", true, true, 1200},
    {"Empty", "", true, true, 0},
    {"NegativeZero", "-0", false, true, 0},
    {"Largest", "9999999999.99", false, true, 999999999999},
    {"NotANumber", "NaN", false, false, 0},
    {"Infinite", "inf", true, false, 0},
    {"OverflowsADouble", "1e400", true, false, 0},
    // What SQLite keeps of a value its DECIMAL(12,2) cannot hold: a floating-point number.
    {"BeyondTheColumn", "1e20", true, false, 0, nullptr, "金额超出范围：房间 101 的帐目“R” 1e+20"},
    {"FarBeyondTheColumn", "1e300", true, false, 0, nullptr,
     "金额超出范围：房间 101 的帐目“R” 1e+300"},
    {"TheColumnsLargest", "-9999999999.99", false, true, -999999999999},
    // A tenth of a cent on an amount of nine digits is still finer than a cent.
    {"ATenthOfACentOfALargeAmount", "123456789.123", true, false, 0, nullptr,
     "房间 101 的帐目“R”金额 123456789.123 不是整分，数据有误"},
};

class HostileAmounts : public Hostile, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(HostileAmounts, MoveAsReadOrNotAtAll) {
    const AmountCase& a = GetParam();
    if (a.sqliteOnly && db_.backend() != kvtest::Backend::SQLite)
        GTEST_SKIP() << "the decimal column cannot hold " << a.stored;
    if (a.open) GTEST_SKIP() << "open: " << a.open;
    kv::hotel::HotelBuilder h(*setup_);
    const int32_t company = Basics(h, AccountKind::Company);
    h.Room("101");
    const int32_t acct = h.Guest("张三");
    const int32_t serial =
        h.Posting(h.Stay(acct, "101"), 10, "1.00", "A", {.Refer = "R", .Comment = "C"});
    h.Folio(acct, "A");
    db_.Exec(Format("UPDATE trans SET amount = '%s' WHERE serial = %d", a.stored, serial));
    db_.Exec("UPDATE folio SET debit = 0, balance = 0");
    db_.Exec("UPDATE gstprofile SET debit = 0, balance = 0");
    const Ledger opening = Ledger::Read(db_.Native());
    const std::string before = db_.Dump(kMergeTables);

    Workstation ws(db_.ConnectString());
    ASSERT_TRUE(ws.Load(HostFor({2, company, 0, {"A"}}, "A", "K"), "101", TickAll));
    MergeRecord m = ws.Merge();
    if (!a.moves) {
        EXPECT_FALSE(m.ok) << "a merge of " << a.stored << " got through";
        if (a.reason) {
            EXPECT_EQ(kv::text::Utf8FromGbk(m.reason), a.reason) << m.error;
        }
        EXPECT_EQ(db_.Dump(kMergeTables), before);
        return;
    }
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.debitCents, a.cents);
    Ledger expected = opening;
    expected.Expect(m);
    EXPECT_TRUE(expected.Differences(Ledger::Read(db_.Native())).empty());
}

INSTANTIATE_TEST_SUITE_P(Reliability, HostileAmounts, ::testing::ValuesIn(kAmounts),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest amount of two guests into one folio: the sum no longer fits the decimal(12,2) of
// the target folio, and the merge fails whole, saying so, before any statement could write it
// (PostgreSQL would refuse it, SQLite would keep it as a floating-point number).
TEST_F(Hostile, SumsBeyondTheColumnFailWhole) {
    kv::hotel::HotelBuilder h(*setup_);
    const int32_t company = Basics(h, AccountKind::Company);
    for (const char* room : {"101", "102"}) {
        h.Room(room);
        const kv::hotel::StayRef stay = h.Stay(h.Guest("张三"), room);
        h.Posting(stay, 10, "9999999999.99", "A");
        h.Folio(stay.GstAcct, "A");
    }
    db_.Exec("UPDATE folio SET debit = 0, balance = 0");
    db_.Exec("UPDATE gstprofile SET debit = 0, balance = 0");
    const Ledger opening = Ledger::Read(db_.Native());
    const std::string before = db_.Dump(kMergeTables);

    Workstation ws(db_.ConnectString());
    ASSERT_TRUE(ws.Load(HostFor({2, company, 0, {"A"}}, "A", "K"), "101,102", TickAll));
    MergeRecord m = ws.Merge();
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(kv::text::Utf8FromGbk(m.reason), "金额超出范围：合帐目标 " + std::to_string(company) +
                                                   " 公司 帐本 A 的借方 19999999999.98")
        << m.error;
    EXPECT_EQ(db_.Dump(kMergeTables), before);
}

// ---- quotes, backslashes, semicolons, comment markers ------------------------------------------

TEST_F(Hostile, QuotesAndCommentMarkersInRoomsAndFolioCodes) {
    kv::hotel::HotelBuilder h(*setup_);
    const int32_t group = Basics(h, AccountKind::Group);
    for (const char* code : {"'", "\\"}) h.Folio(AccountRef{AccountKind::Group, group}, code);
    struct Room {
        const char* room;
        const char* folio;
    };
    const Room hostile[] = {{"1'1", "'"}, {"1\\1", "\\"}, {"1;1", ";"}, {"1--", "-"},
                            {"/*1", "*"}, {"1*/", "/"},   {"'", "?"},   {"?", "["},
                            {"[1]", "]"}, {"''", "\""},   {"1\"", "%"}, {"%", "_"}};
    const char* decoys[] = {"1", "11", "x", "1'", "\\", "*/"};
    std::string roomText;
    for (const Room& r : hostile) {
        h.Room(r.room);
        const int32_t acct = h.Guest("客");
        h.Posting(h.Stay(acct, r.room), 10, "10.00", r.folio, {.Refer = r.room});
        h.Folio(acct, r.folio);
        roomText += (roomText.empty() ? "" : ",") + std::string(r.room);
    }
    for (const char* d : decoys) {
        h.Room(d);
        const int32_t acct = h.Guest("诱饵");
        h.Posting(h.Stay(acct, d), 10, "1.00", "A", {.Refer = "decoy"});
        h.Folio(acct, "A");
    }
    const Snapshot before = Take();
    const Ledger opening = Ledger::Read(db_.Native());

    // Exactly the hostile rooms' stays, each posting on its own folio code, into the group's
    // folio "'".
    std::vector<MergeRecord> merges;
    for (const char* folio : {"'", "\\"}) {
        Workstation ws(db_.ConnectString());
        const std::string half = folio[0] == '\'' ? roomText.substr(0, roomText.find("/*1") - 1)
                                                  : roomText.substr(roomText.find("/*1"));
        ASSERT_TRUE(ws.Load(HostFor({1, group, 0, {folio}}, folio, Format("Q%c", folio[0])), half,
                            TickAll));
        for (const TransItem& p : ws.postings())
            EXPECT_NE(std::string(p.Refer).rfind("decoy", 0), 0u) << "a decoy room was listed";
        merges.push_back(ws.Merge());
        EXPECT_TRUE(merges.back().ok) << merges.back().error;
    }
    EXPECT_EQ(merges[0].items.size() + merges[1].items.size(), std::size(hostile));
    ExpectOnlyMergeWrites(before, Take());
    Ledger expected = opening;
    for (const MergeRecord& m : merges) EXPECT_EQ(expected.Expect(m), "");
    EXPECT_TRUE(expected.Differences(Ledger::Read(db_.Native())).empty());

    // Room texts written to break out of their literal match no room and change nothing.
    const std::string after = db_.Dump(kMergeTables);
    for (const char* attack :
         {"x' OR '1'='1", "x');DELETE FROM trans;--", "x' --", "x\\' OR 1=1 --", "x'/*",
          "1' UNION SELECT 1--", "\x81' OR 1=1 --", "\x80' OR 1=1 --", "x'||'1"}) {
        Workstation ws(db_.ConnectString());
        EXPECT_FALSE(ws.Load(HostFor({1, group, 0, {"A"}}, "A", "X"), attack, TickAll)) << attack;
    }
    EXPECT_EQ(db_.Dump(kMergeTables), after);
}

}  // namespace
}  // namespace kvrel
