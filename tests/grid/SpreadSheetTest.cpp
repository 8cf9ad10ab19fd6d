// CSpreadSheet's operations as the dialogs call them: row count, current cell, cell text,
// tick cells written by the program and the CheckClick that raises, and safety without a widget.
#include "tests/grid/GridFixture.h"

namespace gridtest {
namespace {

class SpreadSheetTest : public GridTest {
  protected:
    void SetUp() override { Make(PostingState()); }
};

TEST_F(SpreadSheetTest, RowCountCurrentCellAndText) {
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetColumnCount(), 6);
    EXPECT_EQ(grid.GetCurrentColumn(), 1);
    EXPECT_EQ(grid.GetCurrentRow(), 1);

    grid.SetRowCount(3);
    grid.SetCurrentColumn(5);
    grid.SetCurrentRow(2);
    EXPECT_EQ(grid.GetCurrentColumn(), 5);
    EXPECT_EQ(grid.GetCurrentRow(), 2);
    const std::string name = kv::text::Gbk("张三 Zhang");
    grid.SetCellText(name);
    EXPECT_EQ(grid.GetCellText(), name);  // GBK bytes kept as written
    EXPECT_EQ(widget->DisplayText(5, 2), QString::fromUtf8("张三 Zhang"));

    // Growing keeps rows, shrinking drops the last ones, 0 empties.
    grid.SetRowCount(10);
    EXPECT_EQ(Text(5, 2), "张三 Zhang");
    EXPECT_EQ(Text(5, 10), "");
    grid.SetRowCount(2);
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(Text(5, 2), "张三 Zhang");
    grid.SetRowCount(0);
    EXPECT_EQ(grid.GetRowCount(), 0);
    grid.SetRowCount(2);
    EXPECT_EQ(Text(5, 2), "") << "rows made again start empty";
    grid.SetRowCount(-4);
    EXPECT_EQ(grid.GetRowCount(), 0);
}

struct CellCase {
    const char* name;
    long column, row;
    std::string expected;  // UTF-8
};

TEST_F(SpreadSheetTest, HeaderRowRowHeaderAndOutsideCells) {
    Fill({{"0", "101"}, {"1", "102"}});
    const CellCase cases[] = {
        {"header", 2, 0, "房号"},         {"hidden column's header", 6, 0, "下标"},
        {"row header", 0, 2, "2"},        {"corner", 0, 0, ""},
        {"below the last row", 2, 3, ""}, {"right of the last column", 7, 1, ""},
        {"negative", -1, 1, ""},          {"tick cell", 1, 2, "1"},
        {"new tick cell", 1, 1, "0"},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(c.column, c.row), c.expected);
        EXPECT_EQ(widget->DisplayText(c.column, c.row).toStdString(), c.expected);
    }
    // Writes outside the grid and to the row header change nothing; row 0 sets a header.
    SetText(2, 3, "x");
    SetText(0, 1, "x");
    EXPECT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(Text(0, 1), "1");
    SetText(3, 0, "合计");
    EXPECT_EQ(widget->model()->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("合计"));
}

struct TickCase {
    const char* write;
    std::string reads;
    std::vector<std::string> events;
};

// Each write goes to a cell that was ticked by "1" before, row 1 of a fresh fill.
TEST_F(SpreadSheetTest, TickCellsBySetCellTextRaiseCheckClickOnChange) {
    const TickCase cases[] = {
        {"1", "1", {}},                // already ticked: nothing changes, nothing raised
        {"0", "0", {"check 1,1 0"}},   //
        {"x", "0", {"check 1,1 0"}},   // anything but "1" clears
        {"", "0", {"check 1,1 0"}},    //
        {" 1 ", "1", {}},              // blanks around "1" ignored
        {"11", "0", {"check 1,1 0"}},  //
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(std::string("write '") + c.write + "'");
        Fill({{"0"}});
        SetText(1, 1, "1");
        EXPECT_EQ(events, (std::vector<std::string>{"check 1,1 1"}));
        events.clear();
        SetText(1, 1, c.write);
        EXPECT_EQ(Text(1, 1), c.reads);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(SpreadSheetTest, TickWritesDuringAFillRaiseBeforeTheRowsAreShown) {
    // ItemGrid's fill ticks each new row: every write is a change, even before the view
    // has the row, so the dialog's filling flag is what keeps these from rebuilding anything.
    grid.SetRowCount(0);
    for (long k = 1; k <= 3; ++k) {
        grid.SetRowCount(k);
        grid.SetCurrentRow(k);
        grid.SetCurrentColumn(1);
        grid.SetCellText("1");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"check 1,1 1", "check 1,2 1", "check 1,3 1"}));
    QApplication::processEvents();
    EXPECT_EQ(widget->model()->index(2, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(SpreadSheetTest, HiddenColumnKeepsItsData) {
    Fill({{"0", "101", "1.00", "", "", "17"}});
    EXPECT_TRUE(widget->isColumnHidden(5));
    EXPECT_FALSE(widget->isColumnHidden(4));
    EXPECT_EQ(Text(6, 1), "17");
    QWidget* target = reinterpret_cast<QWidget*>(1);
    EXPECT_EQ(widget->ClickPoint(6, 1, &target), QPoint(-1, -1));
    EXPECT_EQ(target, nullptr);
}

TEST_F(SpreadSheetTest, ColumnWidthsFollowTheFontInCharacters) {
    const int room = widget->columnWidth(1), amount = widget->columnWidth(2);
    EXPECT_GT(amount, room);  // 10 characters against 6
    QFont big = widget->font();
    big.setPointSize(big.pointSize() * 2);
    widget->setFont(big);
    EXPECT_GT(widget->columnWidth(1), room);
    EXPECT_TRUE(widget->isColumnHidden(5)) << "width 0 stays hidden";
}

TEST(SpreadSheetWithoutWidget, ReadsNothingAndWritesNothing) {
    CSpreadSheet grid;
    EXPECT_EQ(grid.Widget(), nullptr);
    grid.SetRowCount(3);
    grid.SetCurrentRow(1);
    grid.SetCellText("x");
    grid.RunAction(25);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.GetCellText(), "");
    EXPECT_EQ(grid.GetNextSelectedRow(0), 0);

    // A widget destroyed under the wrapper leaves it without a widget.
    auto widget = std::make_unique<GridWidget>(PostingState());
    grid.Attach(widget.get());
    grid.SetRowCount(2);
    EXPECT_EQ(grid.GetRowCount(), 2);
    widget.reset();
    EXPECT_EQ(grid.Widget(), nullptr);
    EXPECT_EQ(grid.GetRowCount(), 0);
}

TEST(SpreadSheetLifetime, WrapperGoneBeforeItsWidgetRaisesNoEvent) {
    GridWidget widget(PostingState());
    widget.SetRowCount(1);
    int calls = 0;
    {
        CSpreadSheet grid;
        grid.Attach(&widget);
        grid.CheckClick = [&](long, long, short) { ++calls; };
        widget.SetCellText(1, 1, "1");
        EXPECT_EQ(calls, 1);
    }
    widget.SetCellText(1, 1, "0");  // no handler of a destroyed wrapper may run
    EXPECT_EQ(calls, 1);

    // Attaching a second wrapper, or attaching elsewhere, moves the events.
    CSpreadSheet first, second;
    int firstCalls = 0, secondCalls = 0;
    first.CheckClick = [&](long, long, short) { ++firstCalls; };
    second.CheckClick = [&](long, long, short) { ++secondCalls; };
    first.Attach(&widget);
    widget.SetCellText(1, 1, "1");
    first.Attach(nullptr);
    second.Attach(&widget);
    widget.SetCellText(1, 1, "0");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
}

}  // namespace
}  // namespace gridtest
