// The posting grid's rows as a function of the loaded postings and the two filters.
#include "combine/PostingView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/text/Gbk.h"

using kv::text::Gbk;
using namespace kv::dialogs;

namespace {

// Builds accounts and postings in memory, without a database, and checks the text rows
// BuildPostingRows makes of them. That call has two results, the returned rows and the Picked mark
// it writes into the postings, so the postings are both input and output. The last cell of a row
// holds the posting's index, which is how the tests tell which postings are shown. Column
// constants count from one, hence the - 1 where a cell is read.
TransItem Posting(int32_t reg, int32_t acct, int32_t code, double amount, const char* room) {
    TransItem item;
    item.Register = reg;
    item.GstAcct = acct;
    item.TransCode = code;
    item.Amount = amount;
    std::snprintf(item.Room, sizeof item.Room, "%-6s", room);
    std::strcpy(item.Folio, "A");
    return item;
}

// Accounts 1 and 2 share a room, 1 and 3 share a name, and 4 has no name, so room and name filters
// select different sets. The two codes in room 102 let the tree and item filters be tested
// together. The numbers behind the postings are the indexes the expectations use.
struct Hotel {
    AccountSet accounts{
        {1, 11, "101", Gbk("张三")},
        {2, 12, "101", Gbk("李四")},
        {3, 13, "102", Gbk("张三")},  // same name, other room
        {4, 14, "103", ""},
    };
    Postings postings;
    Hotel() {
        postings.Add() = Posting(1, 11, 10, 100, "101");  // 0
        postings.Add() = Posting(2, 12, 10, 20, "101");   // 1
        postings.Add() = Posting(3, 13, 101, 30, "102");  // 2
        postings.Add() = Posting(3, 13, 10, 40, "102");   // 3
        postings.Add() = Posting(4, 14, 20, 50, "103");   // 4
    }
};

std::vector<std::string> Indexes(const std::vector<PostingRow>& rows) {
    std::vector<std::string> out;
    for (const PostingRow& row : rows) out.push_back(row[kColIndex - 1]);
    return out;
}

}  // namespace

// Values are matched whole, not as bit flags: 3 is 1 + 2, yet it gives the unknown text and not a
// mixture of the two.
TEST(PostingViewTest, StatusTexts) {
    struct Case {
        int settled;
        const char* text;
    } cases[] = {{0, "未结"}, {1, "已结"},    {2, "已转"},  {3, "未知"},  {4, "注销"},
                 {8, "预结"}, {16, "已清转"}, {32, "未知"}, {255, "未知"}};
    for (const Case& c : cases)
        EXPECT_EQ(StatusText(static_cast<uint8_t>(c.settled)), Gbk(c.text)) << c.settled;
}

// A tick is exactly the text 1; a trailing blank or an empty cell does not count. The codes come
// back as numbers.
TEST(PostingViewTest, TickedCodesTakeExactlyTheTickedRows) {
    std::vector<ItemRow> items{{"1", "10"}, {"0", "20"}, {"1", "101"}, {"1 ", "30"}, {"", "40"}};
    EXPECT_EQ(TickedCodes(items), (std::unordered_set<int32_t>{10, 101}));
    EXPECT_TRUE(TickedCodes({}).empty());
}

// The first member of the tree filter chooses the comparison: 0 none, whatever the text; 1 the
// room; 2 the guest name. A posting must pass both filters: room 102 holds postings 2 and 3, and
// with only code 101 ticked just 2 remains.
TEST(PostingViewTest, TreeAndItemFilters) {
    struct Case {
        const char* what;
        TreeFilter tree;
        std::unordered_set<int32_t> codes;
        std::vector<std::string> shown;
    } cases[] = {
        {"root shows every ticked code",
         {0, Gbk("全部房间")},
         {10, 20, 101},
         {"0", "1", "2", "3", "4"}},
        {"room node", {1, "101"}, {10, 20, 101}, {"0", "1"}},
        {"guest node selects that name in every room",
         {2, Gbk("张三")},
         {10, 20, 101},
         {"0", "2", "3"}},
        {"guest without a name", {2, ""}, {10, 20, 101}, {"4"}},
        {"room text must match whole", {1, "10"}, {10, 20, 101}, {}},
        {"item filter", {0, ""}, {10}, {"0", "1", "3"}},
        {"both filters", {1, "102"}, {101}, {"2"}},
        {"no item ticked", {0, ""}, {}, {}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since BuildPostingRows leaves its marks in the postings.
        Hotel hotel;
        auto rows = BuildPostingRows(hotel.accounts, hotel.postings, c.tree, c.codes);
        EXPECT_EQ(Indexes(rows), c.shown) << c.what;
        for (std::size_t i = 0; i < hotel.postings.Count(); ++i) {
            bool shown =
                std::find(c.shown.begin(), c.shown.end(), std::to_string(i)) != c.shown.end();
            EXPECT_EQ(hotel.postings[i].Picked, shown) << c.what << " posting " << i;
        }
    }
}

TEST(PostingViewTest, RowTexts) {
    AccountSet accounts{{7, 70, "101", Gbk("张三")}};
    Postings postings;
    // item refers to the element inside postings, so the lines below change the very posting that
    // is rendered.
    TransItem& item = postings.Add() = Posting(7, 70, 101, 50, "101");
    item.Settled = 3;
    std::strcpy(item.Date, "03/15/2026");
    std::strcpy(item.Time, "08:05:09");
    std::snprintf(item.Refer, sizeof item.Refer, "%-30s", "REF");
    std::snprintf(item.Comment, sizeof item.Comment, "%-30s", "C");
    std::strcpy(item.MemoDate, "          ");
    std::strcpy(item.Clerk, "ab  ");

    auto rows = BuildPostingRows(accounts, postings, {}, {101});
    ASSERT_EQ(rows.size(), 1u);
    PostingRow expected{"0",
                        "101   ",
                        Gbk("张三"),
                        "70",
                        "7",
                        Gbk("未知"),
                        "101",
                        "-50.00",
                        "A",
                        "03/15/2026",
                        "08:05:09",
                        std::string("REF") + std::string(27, ' '),
                        std::string("C") + std::string(29, ' '),
                        "          ",
                        "ab  ",
                        "0"};
    EXPECT_EQ(rows[0], expected);
}

// The sign turns between codes 100 and 101, as the first two cases show with the same stored 50.
// Credits are negated, not made absolute: -7 under code 191 gives 7.00, while a negative charge
// stays negative.
TEST(PostingViewTest, ChargeShowsAmountCreditShowsItNegated) {
    struct Case {
        int32_t code;
        double stored;
        const char* shown;
    } cases[] = {{100, 50, "50.00"},
                 {101, 50, "-50.00"},
                 {1, -12.5, "-12.50"},
                 {191, -7, "7.00"},
                 {100, 1234.5, "1234.50"}};
    for (const Case& c : cases) {
        AccountSet accounts{{1, 1, "101", ""}};
        Postings postings;
        postings.Add() = Posting(1, 1, c.code, c.stored, "101");
        auto rows = BuildPostingRows(accounts, postings, {}, {c.code});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][kColAmount - 1], c.shown) << c.code << " " << c.stored;
    }
}

TEST(PostingViewTest, ColumnsThreeToFiveComeFromTheFirstMatchingAccount) {
    // The same stay listed twice (a room given twice): the first entry names the row.
    AccountSet accounts{{5, 50, "101", Gbk("甲")}, {5, 50, "101", Gbk("乙")}};
    Postings postings;
    postings.Add() = Posting(5, 50, 10, 1, "101");
    // Matching includes the tree filter: the first entry fails it, so the row takes its name from
    // the second. With no filter, below, the first entry wins.
    auto rows = BuildPostingRows(accounts, postings, {2, Gbk("乙")}, {10});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kColGstName - 1], Gbk("乙"));
    rows = BuildPostingRows(accounts, postings, {}, {10});
    EXPECT_EQ(rows[0][kColGstName - 1], Gbk("甲"));
}
