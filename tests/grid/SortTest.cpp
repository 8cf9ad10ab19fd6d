// Sorting a block of whole rows by one or two keys: how cells compare, that rows move whole,
// the block's limits, and the merge dialog's header-click sort with its direction toggling.
#include "tests/grid/GridFixture.h"

namespace gridtest {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

class SortTest : public GridTest {
  protected:
    void SetUp() override { Make(PostingState()); }

    // The whole grid as the block, as the posting grid's header sort makes it.
    void SortAll(long key1, short dir1, long key2 = 0, short dir2 = 1) {
        grid.SetCurrentRow(1);
        grid.SetCurrentColumn(0);
        grid.SetBlockEndRow(grid.GetRowCount());
        grid.SetBlockEndColumn(grid.GetColumnCount());
        grid.SetSortOrientation(0);
        grid.SetSortKeyColumn(1, key1);
        grid.SetSortKeyDirection(1, dir1);
        grid.SetSortKeyColumn(2, key2);
        grid.SetSortKeyDirection(2, dir2);
        grid.RunAction(25);
    }

    // Rows with column 5 (备注) holding the test values and column 6 the row's first place.
    void FillColumn5(const Texts& values) {
        Rows rows;
        for (std::size_t i = 0; i < values.size(); ++i)
            rows.push_back({"0", "", "", "", values[i], std::to_string(i)});
        Fill(rows);
    }
};

struct OrderCase {
    const char* name;
    Texts values;
    // The first places (column 6) after the sort: equal keys keep their order both ways.
    Texts ascending, descending;
};

TEST_F(SortTest, OneKeyComparesNumbersDatesAndTexts) {
    const OrderCase cases[] = {
        {"amounts as numbers",
         {"30.00", "-50.00", "1001", "12", "9.5"},
         {"1", "4", "3", "0", "2"},
         {"2", "0", "3", "4", "1"}},
        {"padded amounts", {"  7.00", "-1  ", "12.00 "}, {"1", "0", "2"}, {"2", "0", "1"}},
        {"dates by day",
         {"12/01/2026", "01/31/2026 ", "02/15/2025", "12/1/2026"},
         {"2", "1", "0", "3"},
         {"0", "3", "1", "2"}},
        {"texts by GBK bytes",
         {"b", "张三", "A", "李四", "a"},
         {"2", "4", "0", "3", "1"},
         {"1", "3", "0", "4", "2"}},
        {"numbers before texts", {"abc", "5", "10"}, {"1", "2", "0"}, {"0", "2", "1"}},
        {"blank, number, date, text",
         {"1a", "10", "5", "01/02/2026", "  "},
         {"4", "2", "1", "3", "0"},
         {"0", "3", "1", "2", "4"}},
        {"equal keys keep their order",
         {"2", "1", "2.0", "1.00", "2"},
         {"1", "3", "0", "2", "4"},
         {"0", "2", "4", "1", "3"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        FillColumn5(c.values);
        SortAll(5, 1);
        EXPECT_EQ(ColumnTexts(6), c.ascending);
        FillColumn5(c.values);
        SortAll(5, 2);
        EXPECT_EQ(ColumnTexts(6), c.descending);
    }
}

TEST_F(SortTest, TwoKeysSecondDecidesAmongEqualFirst) {
    Fill({{"0", "102", "5.00", "", "", "0"},
          {"0", "101", "7.00", "", "", "1"},
          {"0", "102", "-3.00", "", "", "2"},
          {"0", "101", "20.00", "", "", "3"},
          {"0", "102", "5.00", "", "", "4"}});
    SortAll(2, 1, 3, 2);  // room ascending, amount descending
    EXPECT_EQ(ColumnTexts(6), (Texts{"3", "1", "0", "4", "2"}));
    SortAll(2, 2, 3, 1);  // room descending, amount ascending
    EXPECT_EQ(ColumnTexts(6), (Texts{"2", "0", "4", "1", "3"}));
}

TEST_F(SortTest, WholeRowsMoveWithTicksAndHiddenColumn) {
    Fill({{"0", "103", "1.00", "01/03/2026", "c", "0"},
          {"0", "101", "2.00", "01/01/2026", "a", "1"},
          {"0", "102", "3.00", "01/02/2026", "b", "2"}});
    Click(1, 1);         // tick room 103 by hand
    SetText(1, 3, "1");  // and room 102 by the program
    events.clear();
    SortAll(2, 1);
    EXPECT_EQ(ColumnTexts(2), (Texts{"101", "102", "103"}));
    EXPECT_EQ(ColumnTexts(1), (Texts{"0", "1", "1"}));
    EXPECT_EQ(ColumnTexts(3), (Texts{"2.00", "3.00", "1.00"}));
    EXPECT_EQ(ColumnTexts(4), (Texts{"01/01/2026", "01/02/2026", "01/03/2026"}));
    EXPECT_EQ(ColumnTexts(5), (Texts{"a", "b", "c"}));
    EXPECT_EQ(ColumnTexts(6), (Texts{"1", "2", "0"}));
    EXPECT_TRUE(events.empty()) << "moving ticks is not ticking";
    // The view shows the moved ticks, and row numbers stay in place.
    EXPECT_EQ(widget->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(Text(0, 1), "1");
}

TEST_F(SortTest, BlockLimitsWhatMoves) {
    const Rows rows = {{"0", "5", "e", "", "", "0"},
                       {"0", "4", "d", "", "", "1"},
                       {"0", "3", "c", "", "", "2"},
                       {"0", "2", "b", "", "", "3"},
                       {"0", "1", "a", "", "", "4"}};
    struct BlockCase {
        const char* name;
        long fromColumn, fromRow, toColumn, toRow;  // current cell and block end
        long key;
        Texts column2, column3;
    };
    const BlockCase cases[] = {
        {"rows 2 to 4 only", 0, 2, 6, 4, 2, {"5", "2", "3", "4", "1"}, {"e", "b", "c", "d", "a"}},
        {"corners given the other way round",
         6,
         4,
         0,
         2,
         2,
         {"5", "2", "3", "4", "1"},
         {"e", "b", "c", "d", "a"}},
        {"column 2 only: column 3 stays",
         2,
         1,
         2,
         5,
         2,
         {"1", "2", "3", "4", "5"},
         {"e", "d", "c", "b", "a"}},
        {"key outside the block's columns: no key",
         3,
         1,
         6,
         5,
         2,
         {"5", "4", "3", "2", "1"},
         {"e", "d", "c", "b", "a"}},
        {"block from the header row and past the end",
         0,
         0,
         99,
         99,
         3,
         {"1", "2", "3", "4", "5"},
         {"a", "b", "c", "d", "e"}},
        {"key column 0: no key",
         0,
         1,
         6,
         5,
         0,
         {"5", "4", "3", "2", "1"},
         {"e", "d", "c", "b", "a"}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(rows);
        grid.SetCurrentColumn(c.fromColumn);
        grid.SetCurrentRow(c.fromRow);
        grid.SetBlockEndColumn(c.toColumn);
        grid.SetBlockEndRow(c.toRow);
        grid.SetSortOrientation(0);
        grid.SetSortKeyColumn(1, c.key);
        grid.SetSortKeyDirection(1, 1);
        grid.SetSortKeyColumn(2, 0);
        grid.RunAction(25);
        EXPECT_EQ(ColumnTexts(2), c.column2);
        EXPECT_EQ(ColumnTexts(3), c.column3);
    }
}

TEST_F(SortTest, OnlyActionTwentyFiveWithOrientationZeroSorts) {
    const Rows rows = {{"0", "2"}, {"0", "1"}};
    Fill(rows);
    grid.SetCurrentRow(1);
    grid.SetCurrentColumn(1);
    grid.SetBlockEndRow(2);
    grid.SetBlockEndColumn(6);
    grid.SetSortKeyColumn(1, 2);
    grid.SetSortOrientation(1);
    grid.RunAction(25);
    EXPECT_EQ(ColumnTexts(2), (Texts{"2", "1"}));
    grid.SetSortOrientation(0);
    grid.SetCurrentRow(1);  // ColumnTexts moved the current cell
    grid.SetCurrentColumn(1);
    grid.RunAction(24);
    EXPECT_EQ(ColumnTexts(2), (Texts{"2", "1"}));
    grid.SetCurrentRow(1);
    grid.SetCurrentColumn(1);
    grid.RunAction(25);
    EXPECT_EQ(ColumnTexts(2), (Texts{"1", "2"}));
}

TEST_F(SortTest, SortKeysStartEmptyAscendingAndTakeOnlyKeysOneAndTwo) {
    for (short key : {1, 2}) {
        EXPECT_EQ(grid.GetSortKeyColumn(key), 0);
        EXPECT_EQ(grid.GetSortKeyDirection(key), 1);
    }
    grid.SetSortKeyColumn(3, 4);
    grid.SetSortKeyDirection(0, 2);
    EXPECT_EQ(grid.GetSortKeyColumn(3), 0);
    EXPECT_EQ(grid.GetSortKeyDirection(0), 0);
    grid.SetSortKeyColumn(2, 4);
    grid.SetSortKeyDirection(2, 2);
    EXPECT_EQ(grid.GetSortKeyColumn(2), 4);
    EXPECT_EQ(grid.GetSortKeyDirection(2), 2);
    EXPECT_EQ(grid.GetSortKeyColumn(1), 0);
}

// The posting grid's CellClick handler, step by step as the merge dialog sorts on a header
// click: the clicked column becomes key 1 (ascending, or the other direction when it already
// was key 1) and the former key 1 becomes key 2.
void SortTransGrid(CSpreadSheet& g, long column, long row) {
    const long n = g.GetRowCount(), m = g.GetColumnCount();
    if (!(n > 1 && row == 0)) return;
    g.SetCurrentRow(1);
    g.SetCurrentColumn(0);
    g.SetBlockEndRow(n);
    g.SetBlockEndColumn(m);
    g.SetSortOrientation(0);
    const long k = g.GetSortKeyColumn(1);
    const short d = g.GetSortKeyDirection(1);
    if (k == column) {
        g.SetSortKeyColumn(1, column);
        g.SetSortKeyDirection(1, d == 1 ? 2 : 1);
    } else {
        g.SetSortKeyColumn(1, column);
        g.SetSortKeyDirection(1, 1);
        g.SetSortKeyColumn(2, k);
        g.SetSortKeyDirection(2, d);
    }
    g.RunAction(25);
}

TEST_F(SortTest, HeaderClicksSortAndToggleAsThePostingGridDoes) {
    grid.CellClick = [this](long column, long row) { SortTransGrid(grid, column, row); };
    Fill({{"0", "102", "30.00", "", "", "0"},
          {"0", "101", "-50.00", "", "", "1"},
          {"0", "102", "9.50", "", "", "2"},
          {"0", "101", "100.00", "", "", "3"},
          {"0", "102", "-50.00", "", "", "4"}});

    struct Step {
        long column, row;  // the click
        long key1;
        short dir1;
        long key2;
        short dir2;
        Texts places;
    };
    const Step steps[] = {
        // A data click does not sort.
        {3, 2, 0, 1, 0, 1, {"0", "1", "2", "3", "4"}},
        // First click on 金额: ascending by amount, numbers as numbers; equal amounts stay.
        {3, 0, 3, 1, 0, 1, {"1", "4", "2", "0", "3"}},
        // Second click on it: descending.
        {3, 0, 3, 2, 0, 1, {"3", "0", "2", "1", "4"}},
        // 房号: rooms ascending, within a room the amount in its last direction (descending).
        {2, 0, 2, 1, 3, 2, {"3", "1", "0", "2", "4"}},
        // 房号 again: rooms descending, amounts still descending.
        {2, 0, 2, 2, 3, 2, {"0", "2", "4", "3", "1"}},
        // 金额 again: amount ascending, room descending second.
        {3, 0, 3, 1, 2, 2, {"4", "1", "2", "0", "3"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("click " + Cell(s.column, s.row));
        Click(s.column, s.row);
        EXPECT_EQ(grid.GetSortKeyColumn(1), s.key1);
        EXPECT_EQ(grid.GetSortKeyDirection(1), s.dir1);
        EXPECT_EQ(grid.GetSortKeyColumn(2), s.key2);
        EXPECT_EQ(grid.GetSortKeyDirection(2), s.dir2);
        EXPECT_EQ(ColumnTexts(6), s.places);
    }
}

TEST_F(SortTest, HeaderClickOnOneRowDoesNotSort) {
    grid.CellClick = [this](long column, long row) { SortTransGrid(grid, column, row); };
    Fill({{"0", "101"}});
    Click(2, 0);
    EXPECT_EQ(grid.GetSortKeyColumn(1), 0);
}

}  // namespace
}  // namespace gridtest
