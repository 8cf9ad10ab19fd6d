// Loading the open postings of the account set into Postings, and the fixed-width copy of a
// TRANS row.
#include "combine/PostingLoader.h"

#include <gtest/gtest.h>

#include "platform/db/Recordset.h"
#include "platform/text/Format.h"
#include "records/TransTbl.h"
#include "tests/mergedlg/DlgHotel.h"

using namespace kv::dialogs;
using namespace kv::hotel;
using mergedlgtest::G;
using mergedlgtest::WithRefer;

namespace {

// Stores stays and postings through the fixture's hotel helper, reads them back with LoadTrans or
// ReadTransItem, and checks which rows arrive, in what order and with which bytes. The Serial that
// hotel.Posting returns identifies a stored row afterwards, so no test assumes particular numbers.
// Expected Chinese text passes through G, because fields are cut and padded by GBK byte, not by
// character.
class PostingLoaderTest : public mergedlgtest::DlgHotelTest {
  protected:
    void Exec(const std::string& sql) { update.ExecuteSQL(sql); }
};

PostingOptions Settled(int settled) {
    PostingOptions options;
    options.Settled = settled;
    return options;
}

std::vector<int32_t> Serials(const Postings& postings) {
    std::vector<int32_t> out;
    for (const TransItem& item : postings) out.push_back(item.Serial);
    return out;
}

TEST_F(PostingLoaderTest, AccountByAccountEachByFolioOnlyUnsettled) {
    StayRef a = hotel.Stay(hotel.Guest("甲"), "101");
    StayRef empty = hotel.Stay(hotel.Guest("乙"), "101");
    StayRef b = hotel.Stay(hotel.Guest("丙"), "102");
    int32_t aB = hotel.Posting(a, 10, "1.00", "B");
    int32_t aA = hotel.Posting(a, 10, "2.00", "A");
    int32_t aA2 = hotel.Posting(a, 10, "2.50", "A");
    hotel.Posting(a, 10, "3.00", "A", Settled(2));  // moved already
    hotel.Posting(a, 10, "4.00", "A", Settled(1));
    // This stay's one posting is settled, so its account adds nothing, and the load must still go
    // on to the account after it.
    hotel.Posting(empty, 10, "5.00", "A", Settled(16));
    int32_t bA = hotel.Posting(b, 101, "6.00", "A");
    // The same guest account under another stay is not this stay's posting.
    hotel.Posting(StayRef{999, a.GstAcct, a.Room}, 10, "7.00", "A");

    // Changed since: a server then keeps the row after the later one, and returns it so.
    Exec(kv::text::Format("UPDATE [dbo].[TRANS] SET [Comment]='x' WHERE [Serial]=%d", aA));

    // b is listed first although its posting was stored after those of a, so the result can only
    // start with bA if account order outranks Serial. Within a, folio A precedes B, which puts aA
    // and aA2 ahead of the earlier aB.
    AccountSet accounts{{b.Register, b.GstAcct, b.Room, ""},
                        {empty.Register, empty.GstAcct, empty.Room, ""},
                        {a.Register, a.GstAcct, a.Room, ""}};
    Postings postings;
    postings.Add().Serial = -5;  // whatever was loaded before goes
    LoadTrans(query, accounts, postings);
    // Within a folio by Serial: a merge writes the copies in this order.
    EXPECT_EQ(Serials(postings), (std::vector<int32_t>{bA, aA, aA2, aB}));
    for (const TransItem& item : postings) EXPECT_FALSE(item.Picked);
}

// With no account to ask for, the old posting must still be cleared, leaving the capacity at one
// growth step.
TEST_F(PostingLoaderTest, EmptyAccountSetLoadsNothing) {
    Postings postings;
    postings.Add();
    LoadTrans(query, {}, postings);
    EXPECT_EQ(postings.Count(), 0u);
    EXPECT_EQ(postings.Capacity(), Postings::kGrowth);
}

TEST_F(PostingLoaderTest, TheTwoHundredFirstPostingEnlargesByTwoHundred) {
    StayRef a = hotel.Stay(hotel.Guest("甲"), "101");
    // Each posting carries its number twice, for example 7 as amount 7.00 and as Refer R007, so
    // contents mixed up between items would show.
    for (int i = 1; i <= 201; ++i)
        hotel.Posting(a, 10, kv::text::Format("%d.00", i), "A",
                      WithRefer(kv::text::Format("R%03d", i)));

    AccountSet accounts{{a.Register, a.GstAcct, a.Room, ""}};
    Postings postings;
    LoadTrans(query, accounts, postings);
    ASSERT_EQ(postings.Count(), 201u);
    EXPECT_EQ(postings.Capacity(), 400u);
    // The first 200 kept their contents across the enlargement, in Serial order.
    for (std::size_t i = 0; i < postings.Count(); ++i) {
        // Skips the R; atoi reads the digits in base ten and stops at the first other character,
        // so R007 gives 7, expected at index 6.
        int n = std::atoi(postings[i].Refer + 1);
        EXPECT_EQ(n, static_cast<int>(i + 1));
        EXPECT_DOUBLE_EQ(postings[i].Amount, n) << i;
    }
}

TEST_F(PostingLoaderTest, ReadTransItemWidthsAndConversions) {
    StayRef a = hotel.Stay(hotel.Guest("甲"), "101");
    // A cell takes 6 bytes. 贵宾101 is 2+2+1+1+1 = 7 bytes and loses its last digit; in 123贵宾 the
    // last character would need bytes 6 and 7, so a blank takes its place.
    struct Case {
        const char* room;  // UTF-8 as stored in TRANS
        const char* cell;  // UTF-8 as held: 6 bytes of GBK
    } rooms[] = {
        {"101", "101   "},     {"1234567", "123456"}, {"贵宾101", "贵宾10"},
        {"123贵宾", "123贵 "}, {"", "      "},
    };
    std::vector<int32_t> serials;
    for (const Case& c : rooms) {
        PostingOptions options;
        options.Refer = "一二三四五六七八九十一二三四五六";
        options.Comment = "备注";
        options.Clerk = "收银员甲";
        options.Time = "08:05:09";
        options.SubTranCode = 3;
        options.Room = std::string(c.room);
        options.Date = CTime(2024, 3, 5, 10, 0, 0);
        serials.push_back(hotel.Posting(a, 101, "-12.5", "B", options));
    }
    // Only the first row is altered, which is why the checks after Room and Picked are limited to
    // it. The eight letters of ExCode come back as five.
    Exec(
        kv::text::Format("UPDATE [dbo].[TRANS] SET [MemoDate]=NULL, [ExRate]=1.25, "
                         "[ExCode]='USDOLLAR', [Persons]=2, [Settled]=0 WHERE [Serial]=%d",
                         serials[0]));

    CTransTbl rs(&query);
    // serials was filled in insertion order; sorting lets row i be compared with serials[i].
    rs.m_strSort = "Serial";
    rs.Open();
    for (std::size_t i = 0; i < serials.size(); ++i, rs.MoveNext()) {
        ASSERT_FALSE(rs.IsEOF());
        TransItem item;
        // Set beforehand so that the check below proves ReadTransItem clears it.
        item.Picked = true;
        ReadTransItem(rs, item);
        EXPECT_EQ(item.Serial, serials[i]);
        EXPECT_EQ(std::string(item.Room), G(rooms[i].cell)) << rooms[i].room;
        EXPECT_FALSE(item.Picked);
        if (i != 0) continue;
        EXPECT_EQ(item.Register, a.Register);
        EXPECT_EQ(item.GstAcct, a.GstAcct);
        EXPECT_EQ(item.GrpAcct, -1);
        EXPECT_EQ(item.CompanyAcct, -1);
        EXPECT_STREQ(item.Date, "03/05/2024");
        EXPECT_STREQ(item.MemoDate, "          ");  // NULL: an empty text, padded
        EXPECT_STREQ(item.ReceiptDate, "          ");
        EXPECT_STREQ(item.Time, "08:05:09");
        EXPECT_EQ(item.TransCode, 101);
        EXPECT_EQ(item.SubTranCode, 3);
        // 30 bytes: fifteen characters of sixteen.
        EXPECT_EQ(std::string(item.Refer), G("一二三四五六七八九十一二三四五"));
        EXPECT_EQ(std::string(item.Comment), G("备注") + std::string(26, ' '));
        EXPECT_STREQ(item.Folio, "B");
        EXPECT_STREQ(item.ExCode, "USDOL");
        EXPECT_DOUBLE_EQ(item.ExRate, 1.25);
        EXPECT_DOUBLE_EQ(item.Amount, -12.5);
        EXPECT_EQ(item.Persons, 2);
        EXPECT_EQ(std::string(item.Clerk), G("收银"));
        EXPECT_STREQ(item.VoidClerk, "    ");
        EXPECT_STREQ(item.TxfrRoom, "      ");
        EXPECT_EQ(item.Settled, 0);
    }
}

// The same cut, reached through LoadTrans. In a收银 the first two characters fill 3 of 4 bytes, and
// half of the next one would be invalid GBK, so a blank ends the field; the room 1贵宾宾 likewise
// fills 5 of 6.
TEST_F(PostingLoaderTest, SplitCharacterAtTheEndOfAFieldBecomesABlank) {
    StayRef a = hotel.Stay(hotel.Guest("甲"), "101");
    PostingOptions options;
    options.Clerk = "a收银";
    options.Room = std::string("1贵宾宾");
    hotel.Posting(a, 10, "1", "A", options);
    Postings postings;
    LoadTrans(query, {{a.Register, a.GstAcct, a.Room, ""}}, postings);
    ASSERT_EQ(postings.Count(), 1u);
    EXPECT_EQ(std::string(postings[0].Room), G("1贵宾") + " ");
    EXPECT_EQ(std::string(postings[0].Clerk), G("a收") + " ");
}

}  // namespace
