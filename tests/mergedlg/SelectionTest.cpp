// The running total, the merge's selection and the header-click sort keys.
#include "combine/Selection.h"

#include <gtest/gtest.h>

using namespace kv::dialogs;

// Checks the sums and sorting rules behind the grid on plain values. A TickRow is a tick, a code,
// an amount as text and a posting index; TickedTotal sums the ticked amounts, while
// CollectSelection also splits them into debit and credit by code and rewrites Picked in the
// postings. NextSortKeys works from the keys it is given, so the caller must hand back the ones it
// returned last.
TEST(SelectionTest, NothingTickedShowsZeroPadded) {
    std::vector<TickRow> rows{{"0", "10", "100.00", "0"}, {"", "101", "-30.00", "1"}};
    EXPECT_EQ(TotalText(TickedTotal(rows)), "0.00        ");
    Postings postings;
    // Marked beforehand, so the result shows that old marks are cleared.
    postings.Add().Picked = true;
    postings.Add().Picked = true;
    SelectionResult result = CollectSelection(rows, postings);
    EXPECT_FALSE(result.any);
    EXPECT_EQ(result.tickedDebit, 0.0);
    EXPECT_EQ(result.tickedCredit, 0.0);
    EXPECT_FALSE(postings[0].Picked);
    EXPECT_FALSE(postings[1].Picked);
}

TEST(SelectionTest, ChargeAndCreditGiveTotalDebitAndCredit) {
    // Row order and posting order differ: the ticked rows name postings 2 and 1. 100.00 - 30.00
    // gives 70.00, padded to twelve characters, and the credit is reported without its minus sign.
    std::vector<TickRow> rows{
        {"1", "10", "100.00", "2"},
        {"0", "10", "999.00", "0"},
        {"1", "101", "-30.00", "1"},
    };
    EXPECT_EQ(TotalText(TickedTotal(rows)), "70.00       ");
    Postings postings;
    for (int i = 0; i < 3; ++i) postings.Add();
    SelectionResult result = CollectSelection(rows, postings);
    EXPECT_TRUE(result.any);
    EXPECT_DOUBLE_EQ(result.tickedDebit, 100.0);
    EXPECT_DOUBLE_EQ(result.tickedCredit, 30.0);
    EXPECT_DOUBLE_EQ(result.total, 70.0);
    EXPECT_FALSE(postings[0].Picked);
    EXPECT_TRUE(postings[1].Picked);
    EXPECT_TRUE(postings[2].Picked);
}

TEST(SelectionTest, CodeHundredIsACharge) {
    std::vector<TickRow> rows{{"1", "100", "5.00", "0"}, {"1", "101", "-5.00", "0"}};
    Postings postings;
    postings.Add();
    SelectionResult result = CollectSelection(rows, postings);
    EXPECT_DOUBLE_EQ(result.tickedDebit, 5.0);
    EXPECT_DOUBLE_EQ(result.tickedCredit, 5.0);
    EXPECT_EQ(TotalText(result.total), "0.00        ");
}

// Only the mark depends on the index. The sums come from the row's own text, so 1.00 + 2.00 still
// gives a debit of 3.
TEST(SelectionTest, IndexOutsideThePostingsIsIgnoredButCounted) {
    std::vector<TickRow> rows{{"1", "10", "1.00", "-1"}, {"1", "10", "2.00", "5"}};
    Postings postings;
    postings.Add();
    SelectionResult result = CollectSelection(rows, postings);
    EXPECT_TRUE(result.any);
    EXPECT_DOUBLE_EQ(result.tickedDebit, 3.0);
    EXPECT_FALSE(postings[0].Picked);
}

// A sort needs a click on row 0 and more than that one row in the grid.
TEST(SelectionTest, HeaderClicksOnly) {
    EXPECT_TRUE(HeaderClickSorts(2, 0));
    EXPECT_FALSE(HeaderClickSorts(2, 1));  // a data cell
    EXPECT_FALSE(HeaderClickSorts(1, 0));  // a single row
    EXPECT_FALSE(HeaderClickSorts(0, 0));
}

TEST(SelectionTest, SortKeysToggleAndShift) {
    // Clicks in turn, from the grid's initial keys, and the keys after each.
    struct Step {
        // Direction 1 is ascending and 2 descending. In the last step column 8 returns to first
        // place ascending, although it was descending as the second key.
        long column;
        SortKeys after;
    } steps[] = {
        {8, {{8, 1}, {0, 1}}},  // first click: ascending; the former first key moves down
        {8, {{8, 2}, {0, 1}}},  // same column: descending, second key kept
        {2, {{2, 1}, {8, 2}}},  // another column: ascending, amount in its last direction second
        {2, {{2, 2}, {8, 2}}}, {2, {{2, 1}, {8, 2}}}, {8, {{8, 1}, {2, 1}}},
    };
    SortKeys keys{{0, 1}, {0, 1}};
    for (const Step& step : steps) {
        keys = NextSortKeys(keys, step.column);
        EXPECT_EQ(keys.first.column, step.after.first.column);
        EXPECT_EQ(keys.first.direction, step.after.first.direction);
        EXPECT_EQ(keys.second.column, step.after.second.column);
        EXPECT_EQ(keys.second.direction, step.after.second.direction);
    }
}
