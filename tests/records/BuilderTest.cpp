// HotelBuilder: the data it writes, its keys, its balances, GBK texts and the bulk mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

#include "platform/text/Gbk.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

using kv::hotel::AccountKind;
using kv::hotel::AccountRef;
using kv::hotel::HotelBuilder;
using kv::text::Gbk;

// NULL reads as 0, so the balance checks treat a missing amount and a zero amount alike.
double Num(const std::optional<std::string>& v) {
    return v ? std::atof(v->c_str()) : 0.0;
}
// NULL reads as 0 here too, which is not the -1 that marks an unused account column. Rows must
// hold -1 there for their kind to be recognised.
int32_t Int(const std::optional<std::string>& v) {
    return v ? std::atoi(v->c_str()) : 0;
}

const std::vector<std::string> kAllTables = {"Room",   "Reservation", "GstProfile", "GrpProfile",
                                             "TaMain", "TRNGRP",      "TRNCFG",     "TRANS",
                                             "FOLIO",  "RECEIPT"};

// Every folio and profile row against the open postings in TRANS: Debit = open charges,
// Credit = open credits, Balance = Debit - Credit.
void ExpectBalancesAgree(TestDatabase& tdb) {
    using Key = std::tuple<int, int32_t, std::string>;  // kind, account, folio ("" = profile)
    std::map<Key, std::pair<double, double>> sums;
    for (const Row& r :
         tdb.Query("SELECT GstAcct, GrpAcct, CompanyAcct, Folio, TransCode, Amount FROM TRANS "
                   "WHERE Settled=0")) {
        // The kind is also the position of the account column in the row: with -1, 12, -1 the kind
        // is 1 and the account r[1] = 12. What is neither guest nor group counts as kind 2, a
        // company or agent.
        int kind = Int(r[0]) != -1 ? 0 : Int(r[1]) != -1 ? 1 : 2;
        int32_t acct = Int(r[kind]);
        double amount = Num(r[5]);
        // Each posting is added twice, under its folio and under "", which collects the total of
        // the whole account for the profile row.
        for (const std::string& folio : {r[3].value_or(""), std::string()}) {
            // Codes up to 100 are charges and go to the debit sum, higher ones are credits: code
            // 10 is a debit, 120 a credit.
            auto& s = sums[{kind, acct, folio}];
            (Int(r[4]) <= 100 ? s.first : s.second) += amount;
        }
    }
    auto expectRow = [&](const Key& key, double debit, double credit, double balance) {
        // A key without open postings gets a pair of zeros here, so its row is expected to show 0
        // throughout.
        auto s = sums[key];
        SCOPED_TRACE(std::to_string(std::get<0>(key)) + "/" + std::to_string(std::get<1>(key)) +
                     "/" + std::get<2>(key));
        // The sums are binary floating point, so they are compared within a tenth of a cent.
        EXPECT_NEAR(debit, s.first, 0.001);
        EXPECT_NEAR(credit, s.second, 0.001);
        EXPECT_NEAR(balance, s.first - s.second, 0.001);
    };
    // The check goes from the rows to the postings: a posting whose folio has no FOLIO row is not
    // reported here, but still counts in its profile.
    for (const Row& r :
         tdb.Query("SELECT GstAcct, GrpAcct, CompAcct, Code, Debit, Credit, Balance FROM FOLIO")) {
        int kind = Int(r[0]) != -1 ? 0 : Int(r[1]) != -1 ? 1 : 2;
        expectRow({kind, Int(r[kind]), r[3].value_or("")}, Num(r[4]), Num(r[5]), Num(r[6]));
    }
    // The three profile tables have no folio and are compared with the account totals. Their
    // charge column is named differently in each: Debit, Charge and varcharge.
    for (const Row& r : tdb.Query("SELECT Acct, Debit, Credit, Balance FROM GstProfile"))
        expectRow({0, Int(r[0]), ""}, Num(r[1]), Num(r[2]), Num(r[3]));
    for (const Row& r : tdb.Query("SELECT Acct, Charge, Credit, Balance FROM GrpProfile"))
        expectRow({1, Int(r[0]), ""}, Num(r[1]), Num(r[2]), Num(r[3]));
    for (const Row& r : tdb.Query("SELECT Acct, varcharge, Credit, Balance FROM TaMain"))
        expectRow({2, Int(r[0]), ""}, Num(r[1]), Num(r[2]), Num(r[3]));
}

class BuilderTest : public RecordsTest {};

TEST_F(BuilderTest, FoliosAndProfilesCarryTheOpenPostings) {
    HotelBuilder h(db);
    h.Room("101", "O");
    auto g = h.Guest("张三");
    auto s = h.Stay(g, "101", 4);
    h.Posting(s, 10, "80.00", "A");
    h.Posting(s, 120, "30", "A");                    // a credit
    h.Posting(s, 10, "99.00", "A", {.Settled = 1});  // settled: in no balance
    h.Folio(g, "A");                                 // after its postings
    h.Folio(g, "B");                                 // before them
    h.Posting(s, 11, "5.5", "B");
    h.Posting(s, 10, "20.00", "A");

    // Folio A was made after three of its postings and before the last one, so it must sum up what
    // is there and then follow: 80 + 20 = 100 in charges, 30 in credits, balance 70. The settled
    // 99.00 is left out.
    auto row = tdb.Query("SELECT Debit, Credit, Balance FROM FOLIO WHERE Code='A'").at(0);
    EXPECT_EQ(Num(row[0]), 100.0);
    EXPECT_EQ(Num(row[1]), 30.0);
    EXPECT_EQ(Num(row[2]), 70.0);
    // The profile covers both folios: 100 + 5.5 = 105.5 in charges, less 30 gives 75.5.
    row = tdb.Query("SELECT Debit, Credit, Balance FROM GstProfile WHERE Acct=" + std::to_string(g))
              .at(0);
    EXPECT_EQ(Num(row[0]), 105.5);
    EXPECT_EQ(Num(row[1]), 30.0);
    EXPECT_EQ(Num(row[2]), 75.5);
    ExpectBalancesAgree(tdb);
}

TEST_F(BuilderTest, GroupAndCompanyAccounts) {
    HotelBuilder h(db);
    auto grp = h.Group("旅行团");
    auto cmp = h.Company("公司");
    auto ta = h.Agent("旅行社");
    // Agents are kept in TaMain, where TaOrCompany = 1 marks them.
    EXPECT_EQ(tdb.Scalar("SELECT TaOrCompany FROM TaMain WHERE Acct=" + std::to_string(ta)), "1");
    AccountRef group{AccountKind::Group, grp}, company{AccountKind::Company, cmp},
        agent{AccountKind::Agent, ta};
    int32_t serial = h.Posting(group, 10, "50.00", "A");
    h.Posting(company, 120, "12.34", "A");
    h.Posting(agent, 10, "1.00", "B");
    h.Folio(group, "A");
    h.Folio(company, "A");
    h.Folio(agent, "B");
    auto row = tdb.Query(
                      "SELECT Register, GstAcct, GrpAcct, CompanyAcct, Amount FROM TRANS "
                      "WHERE Serial=" +
                      std::to_string(serial))
                   .at(0);
    // A posting on a group has no stay behind it, so Register is -1, and just one of the three
    // account columns is filled.
    EXPECT_EQ(Int(row[0]), -1);
    EXPECT_EQ(Int(row[1]), -1);
    EXPECT_EQ(Int(row[2]), grp);
    EXPECT_EQ(Int(row[3]), -1);
    EXPECT_EQ(Num(row[4]), 50.0);
    EXPECT_EQ(tdb.Scalar("SELECT COUNT(*) FROM FOLIO WHERE GstAcct=-1 AND GrpAcct=-1 AND "
                         "CompAcct=" +
                         std::to_string(cmp)),
              "1");
    ExpectBalancesAgree(tdb);
}

TEST_F(BuilderTest, KeysAndTexts) {
    HotelBuilder h(db);
    auto g1 = h.Guest("张三");
    // This number is chosen by the caller. The automatic number of the next guest must not run
    // into it.
    auto g2 = h.Guest("", {.Acct = 5, .EngName = "SMITH"});
    auto g3 = h.Guest("李四");
    EXPECT_EQ(g2, 5);
    EXPECT_NE(g1, g3);
    EXPECT_NE(g3, 5);
    // Texts are stored as GBK.
    EXPECT_EQ(tdb.Scalar("SELECT ChnName FROM GstProfile WHERE Acct=" + std::to_string(g1)),
              Gbk("张三"));
    EXPECT_EQ(tdb.Scalar("SELECT EngName FROM GstProfile WHERE Acct=5"), "SMITH");

    auto s = h.Stay(g1, "101", 4, {.Register = 77});
    EXPECT_EQ(s.Register, 77);
    EXPECT_EQ(s.GstAcct, g1);
    int32_t p1 = h.Posting(s, 10, "1.00", "A", {.Refer = "房费"});
    // The room comes from the stay unless the posting names one: p1 is stored with "101", this one
    // with "102".
    int32_t p2 = h.Posting(s, 10, "2.00", "A", {.Room = "102"});
    EXPECT_GT(p2, p1);
    auto row = tdb.Query(
                      "SELECT Register, GstAcct, Room, Refer, Amount FROM TRANS WHERE "
                      "Serial=" +
                      std::to_string(p1))
                   .at(0);
    EXPECT_EQ(Int(row[0]), 77);
    EXPECT_EQ(Int(row[1]), g1);
    EXPECT_EQ(row[2].value_or(""), "101");
    EXPECT_EQ(row[3].value_or(""), Gbk("房费"));
    EXPECT_EQ(Num(row[4]), 1.0);
    EXPECT_EQ(tdb.Scalar("SELECT Room FROM TRANS WHERE Serial=" + std::to_string(p2)), "102");
    int32_t r1 = h.Receipt(g1, "3.00", "A");
    // A negative receipt is accepted and gets a number of its own.
    int32_t r2 = h.Receipt(g1, "-3.00", "A");
    EXPECT_GT(r2, r1);

    // A second builder on the same database goes on from the numbers present.
    HotelBuilder again(db);
    EXPECT_GT(again.Guest("王五"), std::max(g1, g3));
    EXPECT_GT(again.Stay(g1, "101").Register, 77);
}

TEST_F(BuilderTest, BadAmountsAreRefusedAndWriteNothing) {
    HotelBuilder h(db);
    auto s = h.Stay(h.Guest("张三"), "101");
    // An amount is an optional sign and digits with at most two decimals. Exponents, grouping
    // commas, a second sign, a text without digits, thirteen digits or anything after the number
    // make the builder throw.
    for (const char* bad : {"", "abc", "1.234", "1e5", "1,00", "--1", "80.00; DELETE FROM TRANS",
                            ".", "-", "1234567890123"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(h.Posting(s, 10, bad, "A"), std::invalid_argument);
    }
    // Counted before the good amounts are posted, so that a row left by a refused call would show.
    EXPECT_EQ(tdb.Scalar("SELECT COUNT(*) FROM TRANS"), "0");
    for (const char* good : {"-5", "+3.25", ".5", "12."}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(h.Posting(s, 10, good, "A"));
    }
    // -5 + 3.25 + 0.5 + 12 = 10.75, which shows that the sign, the missing leading zero and the
    // bare point were read correctly.
    EXPECT_NEAR(Num(tdb.Query("SELECT SUM(Amount) FROM TRANS").at(0)[0]), 10.75, 0.001);
}

// References with what a large statement has to carry through: quotes, backslashes, array
// delimiters, GBK characters whose second byte is '\\', '{' or '}', a text that reads as NULL.
std::string Refer(int p) {
    // With 60 postings to a stay, each of the four special texts appears six times per stay.
    switch (p % 10) {
        case 0:
            return "a\"b\\c'd{e},f";
        case 1:
            return "乗亄亇";
        case 2:
            return "NULL";
        case 3:
            return "";
        default:
            return "单" + std::to_string(p);
    }
}

// The same calls in bulk mode give the same database, across several multi-row statements.
// Returns the numbers the database gave the postings (0 in bulk mode).
std::vector<int32_t> BuildMany(HotelBuilder& h) {
    std::vector<int32_t> serials;
    for (int a = 0; a < 20; ++a) {
        std::string room = std::to_string(100 + a);
        h.Room(room, a % 3 ? "O" : "V");
        auto g = h.Guest("客人" + std::to_string(a));
        auto s = h.Stay(g, room);
        // Guests with an odd number get folio A before their postings and the others after them,
        // so both ways of reaching the balances are compared between the modes.
        if (a % 2) h.Folio(g, "A");
        // The remainders mix the cases. For p = 21 the code is 10 + 21 % 5 = 11, the amount
        // "21.25", the folio "B", the reference Refer(1), and the posting is settled because 21
        // divides by 7. Every fourth posting has code 120, a credit.
        for (int p = 0; p < 60; ++p)
            serials.push_back(h.Posting(s, p % 4 ? 10 + p % 5 : 120, std::to_string(p) + ".25",
                                        p % 3 ? "A" : "B",
                                        {.Refer = Refer(p), .Settled = p % 7 ? 0 : 1}));
        if (a % 2 == 0) h.Folio(g, "A");
        h.Folio(g, "B");
        h.Receipt(g, "1.00", "A");
    }
    h.TransGroup("RM", "房费");
    h.TransCode(10, "房费", "RM");
    return serials;
}

// The first line where two dumps differ, or "" when they are equal.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        bool ea = !std::getline(sa, la), eb = !std::getline(sb, lb);
        if (ea && eb) return "";
        if (ea != eb || la != lb) return "line " + std::to_string(n) + ":\n" + la + "\n" + lb;
    }
}

TEST_F(BuilderTest, BulkModeWritesTheSameData) {
    {
        HotelBuilder h(db);
        for (int32_t serial : BuildMany(h)) ASSERT_GT(serial, 0);
    }
    // The bulk run gets its own database. It is declared before its connection, so the connection
    // is closed before the database goes away.
    TestDatabase bulkDb;
    CDatabase bulkConnection;
    ASSERT_TRUE(bulkConnection.OpenEx(bulkDb.ConnectString()));
    HotelBuilder bulk(bulkConnection);
    bulk.BeginBulk();
    EXPECT_TRUE(bulk.InBulk());
    for (int32_t serial : BuildMany(bulk)) ASSERT_EQ(serial, 0) << "no key in bulk mode";
    // bulkDb reads through a connection of its own and sees the rows only after this commit.
    bulk.CommitBulk();
    EXPECT_FALSE(bulk.InBulk());
    EXPECT_EQ(FirstDifference(tdb.Dump(kAllTables), bulkDb.Dump(kAllTables)), "");
    // Refer(0) is plain ASCII and is the same in GBK, so it is compared without conversion.
    EXPECT_EQ(bulkDb.Scalar("SELECT MIN(Refer) FROM TRANS WHERE Refer LIKE 'a%'"), Refer(0));
    // 20 stays with 6 postings each whose p ends in 1 make 120.
    EXPECT_EQ(bulkDb.Scalar("SELECT COUNT(*) FROM TRANS WHERE Refer='" + Gbk(Refer(1)) + "'"),
              "120");
    ExpectBalancesAgree(bulkDb);
}

TEST_F(BuilderTest, UnfinishedBulkModeLeavesNothing) {
    {
        HotelBuilder h(db);
        h.BeginBulk();
        // The block ends without CommitBulk, so destroying the builder must undo the bulk work:
        // none of the 600 guests may remain.
        for (int i = 0; i < 600; ++i) h.Guest("客人");
    }
    EXPECT_EQ(tdb.Scalar("SELECT COUNT(*) FROM GstProfile"), "0");
    HotelBuilder h(db);  // the connection is usable again
    h.Guest("客人");
    EXPECT_EQ(tdb.Scalar("SELECT COUNT(*) FROM GstProfile"), "1");
}

}  // namespace
}  // namespace kvtest
