// The grid's events from real mouse and keyboard input: ticks by click and by the space bar,
// CellClick on data cells and headers, KeyUp codes, and the multi-row selection.
#include <QScrollBar>

#include "tests/grid/GridFixture.h"

namespace gridtest {
namespace {

using Events = std::vector<std::string>;

class PostingEventsTest : public GridTest {
  protected:
    // Only row 3 starts ticked, and columns 4 to 6 stay empty. Fill clears the log at its end, so
    // each test begins without events.
    void SetUp() override {
        Make(PostingState());
        Fill({{"0", "101", "1.00"}, {"0", "102", "2.00"}, {"1", "103", "3.00"}});
    }
};

// The log keeps the order of the callbacks, so comparing whole lists also proves that CheckClick
// runs before CellClick. Row 3 starts at "1", which makes its first click a tick removed.
TEST_F(PostingEventsTest, ClickOnATickCellTogglesItThenReportsTheClick) {
    Click(1, 2);
    EXPECT_EQ(Text(1, 2), "1");
    EXPECT_EQ(events, (Events{"check 1,2 1", "click 1,2"}));
    events.clear();
    Click(1, 2);
    Click(1, 3);
    EXPECT_EQ(Text(1, 2), "0");
    EXPECT_EQ(Text(1, 3), "0");
    EXPECT_EQ(events, (Events{"check 1,2 0", "click 1,2", "check 1,3 0", "click 1,3"}));
    EXPECT_EQ(widget->DisplayText(1, 2), "0");
}

TEST_F(PostingEventsTest, ClickOnTheTickBoxItselfAndOutsideTheTickColumn) {
    // CheckBoxRect counts columns and rows from 1, the model's index from 0, so cell (1, 1) is
    // index (0, 0). The box must lie inside that cell, and the click goes one pixel in from its
    // corner.
    const QRect box = widget->CheckBoxRect(1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(widget->visualRect(widget->model()->index(0, 0)).contains(box));
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, box.topLeft() + QPoint(1, 1));
    EXPECT_EQ(Text(1, 1), "1");
    EXPECT_TRUE(widget->CheckBoxRect(2, 1).isEmpty()) << "not a tick column";

    events.clear();
    Click(2, 1);  // a text cell: a click, no tick
    Click(3, 2);
    EXPECT_EQ(events, (Events{"click 2,1", "click 3,2"}));
    EXPECT_EQ(Text(1, 1), "1");
}

TEST_F(PostingEventsTest, RightClickAndDoubleClick) {
    QWidget* target = nullptr;
    const QPoint at = widget->ClickPoint(1, 1, &target);
    QTest::mouseClick(target, Qt::RightButton, {}, at);
    // The right button must leave both the cell and the log untouched, so the left clicks below
    // still start from "0" and end there after two toggles.
    EXPECT_EQ(Text(1, 1), "0");
    EXPECT_TRUE(events.empty());
    // Each click of a double click counts: two toggles, two clicks. (QTest's double click
    // is the double-click event alone; a real one comes between two clicks' events.)
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    EXPECT_EQ(Text(1, 1), "0");
    EXPECT_EQ(events, (Events{"check 1,1 1", "click 1,1", "check 1,1 0", "click 1,1"}));
}

TEST_F(PostingEventsTest, SpaceTogglesTheFocusedTickCell) {
    widget->setFocus();
    // A click on column 1 would itself toggle the tick, so the focus is first set on the text cell
    // beside it and moved with the arrow key. Clearing the log afterwards drops that click and the
    // arrow's own KeyUp.
    Click(2, 2);  // focus cell (2, 2), then left to the tick column
    QTest::keyClick(widget.get(), Qt::Key_Left);
    events.clear();
    QTest::keyClick(widget.get(), Qt::Key_Space);
    EXPECT_EQ(Text(1, 2), "1");
    EXPECT_EQ(events, (Events{"check 1,2 1", "key 32 0"}));
    // The user's focus cell is not the program's current cell.
    EXPECT_EQ(grid.GetCurrentColumn(), 1);
    EXPECT_EQ(grid.GetCurrentRow(), 2);  // where Text() left it
    events.clear();
    QTest::keyClick(widget.get(), Qt::Key_Space);
    EXPECT_EQ(Text(1, 2), "0");
    EXPECT_EQ(events, (Events{"check 1,2 0", "key 32 0"}));
}

TEST_F(PostingEventsTest, HeaderClicksReportRowZeroAndColumnZero) {
    Click(3, 0);
    Click(0, 2);
    Click(1, 0);
    EXPECT_EQ(events, (Events{"click 3,0", "click 0,2", "click 1,0"}));
    EXPECT_EQ(Text(1, 2), "0") << "a row-header click ticks nothing";
    // The pointer is a dummy that is never dereferenced. Being non-null, it shows that ClickPoint
    // itself resets the target when there is nothing to click. The fixture's Click relies on that
    // null to fail the test with a message instead of clicking at (-1, -1).
    QWidget* target = reinterpret_cast<QWidget*>(1);
    EXPECT_EQ(widget->ClickPoint(0, 0, &target), QPoint(-1, -1));
    EXPECT_EQ(target, nullptr);
    // The grid has 3 rows and 6 columns, so row 4 and column 7 are the first ones past each edge.
    EXPECT_EQ(widget->ClickPoint(2, 4, &target), QPoint(-1, -1)) << "below the last row";
    EXPECT_EQ(widget->ClickPoint(7, 0, &target), QPoint(-1, -1)) << "right of the last column";
}

TEST_F(PostingEventsTest, ClickPointScrollsFarCellsIntoView) {
    // More rows and columns than a small window shows.
    widget->resize(160, 120);
    // The added rows have no tick text, and the expected "check 1,250 1" shows that an empty tick
    // cell counts as unticked. SetText raises no event, so the log needs no clearing before the
    // clicks.
    grid.SetRowCount(300);
    SetText(5, 300, "last");
    Click(5, 300);
    Click(1, 250);
    Click(5, 0);
    Click(0, 299);
    EXPECT_EQ(events,
              (Events{"click 5,300", "check 1,250 1", "click 1,250", "click 5,0", "click 0,299"}));
    // A scrolled position proves that the far rows were really brought into view and that the
    // window was not simply tall enough for them.
    EXPECT_GT(widget->verticalScrollBar()->value(), 0);
}

// The expected event is spelled as the fixture logs it: "key", the code, then the shift state.
struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::string event;
};

TEST_F(PostingEventsTest, KeyUpReportsVirtualKeyCodesAndShiftState) {
    // The shift state adds 1 for Shift, 2 for Control and 4 for Alt, so Shift with Control gives
    // 3. The keypad modifier adds nothing to it but changes the code: 5 is 53 on the main keys and
    // 101 on the keypad.
    const KeyCase cases[] = {
        {Qt::Key_Space, {}, "key 32 0"},
        {Qt::Key_A, {}, "key 65 0"},
        {Qt::Key_Z, Qt::ShiftModifier, "key 90 1"},
        {Qt::Key_5, Qt::ControlModifier, "key 53 2"},
        {Qt::Key_5, Qt::KeypadModifier, "key 101 0"},
        {Qt::Key_Return, {}, "key 13 0"},
        {Qt::Key_Escape, {}, "key 27 0"},
        {Qt::Key_Down, Qt::AltModifier, "key 40 4"},
        {Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier, "key 116 3"},
        {Qt::Key_Delete, {}, "key 46 0"},
    };
    widget->setFocus();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.event);
        events.clear();
        QTest::keyClick(widget.get(), c.key, c.modifiers);
        // Modifier keys come up after the key and raise their own KeyUp (16 Shift, ...).
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), c.event);
    }
    // An auto-repeated release is not a release.
    events.clear();
    // The last argument marks the release as auto-repeat, as sent while a key is held down. It is
    // sent directly because keyClick makes a complete press and release.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(widget.get(), &repeat);
    EXPECT_TRUE(events.empty());
}

class GroupSelectionTest : public GridTest {
  protected:
    // The six codes are in ascending order, so a row's number can be read from its letter: B is
    // row 2, E is row 5. The hidden third column is left empty.
    void SetUp() override {
        Make(GroupState());
        Fill({{"A", "客房"},
              {"B", "餐饮"},
              {"C", "电话"},
              {"D", "洗衣"},
              {"E", "其他"},
              {"F", "付款"}});
    }
    // Row 0 serves both as the start of the walk and as its end mark: with rows 2 and 5 selected,
    // the calls give 2, then 5, then 0. Asking beyond the last row must also give 0. Each read
    // checks the separate row count against the walk, so a caller tests both at once.
    std::vector<long> Selected() {
        std::vector<long> rows;
        EXPECT_EQ(grid.GetNextSelectedRow(999), 0);
        for (long r = grid.GetNextSelectedRow(0); r != 0; r = grid.GetNextSelectedRow(r))
            rows.push_back(r);
        EXPECT_EQ(grid.GetSelectedRowCount(), static_cast<long>(rows.size()));
        return rows;
    }
};

// One left click with the modifier keys held during it.
struct Gesture {
    long column, row;  // column 0: the row header
    Qt::KeyboardModifiers modifiers;
};

struct SelectionCase {
    const char* name;
    std::vector<Gesture> clicks;
    std::vector<long> selected;
};

// All cases run on one grid, so the selection and the log are emptied before each. In "shift range
// then ctrl hole", the first two clicks select rows 1 to 4 and the Control click takes out row 3,
// leaving 1, 2 and 4. The clicked column has no effect on the selection.
TEST_F(GroupSelectionTest, ClicksSelectWholeRowsReadInAscendingOrder) {
    const SelectionCase cases[] = {
        {"nothing", {}, {}},
        {"one click", {{2, 4, {}}}, {4}},
        {"a click replaces", {{1, 5, {}}, {2, 2, {}}}, {2}},
        {"ctrl adds, in any order",
         {{1, 5, {}}, {2, 2, Qt::ControlModifier}, {1, 4, Qt::ControlModifier}},
         {2, 4, 5}},
        {"ctrl removes",
         {{1, 5, {}}, {1, 1, Qt::ControlModifier}, {2, 5, Qt::ControlModifier}},
         {1}},
        {"shift extends", {{1, 5, {}}, {1, 2, Qt::ShiftModifier}}, {2, 3, 4, 5}},
        {"shift range then ctrl hole",
         {{1, 1, {}}, {1, 4, Qt::ShiftModifier}, {2, 3, Qt::ControlModifier}},
         {1, 2, 4}},
        {"row headers", {{0, 6, {}}, {0, 3, Qt::ControlModifier}}, {3, 6}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        widget->clearSelection();
        events.clear();
        Events clicks;
        for (const Gesture& g : c.clicks) {
            Click(g.column, g.row, g.modifiers);
            // The expected log is built from the gestures themselves, so the case without clicks
            // expects an empty one.
            clicks.push_back("click " + Cell(g.column, g.row));
        }
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(events, clicks) << "every click reports, after the selection changed";
    }
}

TEST_F(GroupSelectionTest, ClickHandlerSeesTheNewSelection) {
    std::vector<long> seen;
    // This replaces the recording handler set by Make, so clicks no longer reach the log. Reading
    // the selection inside the callback shows what a dialog's handler would see at that moment;
    // reading it after Click returns would not prove the order.
    grid.CellClick = [&](long, long) {
        seen.clear();
        for (long r = grid.GetNextSelectedRow(0); r != 0; r = grid.GetNextSelectedRow(r))
            seen.push_back(r);
    };
    Click(1, 3);
    EXPECT_EQ(seen, (std::vector<long>{3}));
    Click(2, 1, Qt::ControlModifier);
    EXPECT_EQ(seen, (std::vector<long>{1, 3}));
    Click(1, 3);  // a plain click on a selected row narrows to it when the button comes up
    EXPECT_EQ(seen, (std::vector<long>{3}));
}

// The press is in row 2 and the release in row 4, which selects rows 2 to 4. The whole drag counts
// as one click, reported for the cell of the release, (1, 4), and not for the cell of the press.
TEST_F(GroupSelectionTest, DragSelectsRowsAndReportsWhereTheButtonCameUp) {
    QWidget* target = nullptr;
    const QPoint from = widget->ClickPoint(2, 2, &target);
    const QPoint to = widget->ClickPoint(1, 4, &target);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, to);
    QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    EXPECT_EQ(Selected(), (std::vector<long>{2, 3, 4}));
    EXPECT_EQ(events, (Events{"click 1,4"}));
}

TEST_F(GroupSelectionTest, SpaceAddsTheFocusedRowAndReportsKeyUp) {
    widget->setFocus();
    Click(1, 2);
    // Without Control the arrow would move the selection along with the focus, and row 2 would be
    // lost before the space bar adds row 3.
    QTest::keyClick(widget.get(), Qt::Key_Down, Qt::ControlModifier);  // focus moves alone
    QTest::keyClick(widget.get(), Qt::Key_Space);
    EXPECT_EQ(Selected(), (std::vector<long>{2, 3}));
    // Only the last event is compared, because the click and the releases of the earlier keys are
    // already in the log.
    EXPECT_EQ(events.back(), "key 32 0");
    // Letters do not jump to rows: the selection stays as the user made it.
    QTest::keyClick(widget.get(), Qt::Key_E);
    // Row 5 holds the text "E", so a search by typed letter would have found it and changed the
    // selection.
    EXPECT_EQ(Selected(), (std::vector<long>{2, 3}));
}

TEST_F(GroupSelectionTest, SelectionFollowsRowsThroughRefillsAndSorts) {
    Click(1, 2);
    Click(1, 5, Qt::ControlModifier);
    // A sort moves selected rows with their cells.
    grid.SetCurrentRow(1);
    // The current cell and the block end mark out the range, rows 1 to 6, and the key and
    // direction go with it; all of them must be set before RunAction, which does the sorting.
    // Direction 2 gives descending order, so A to F becomes F to A: E moves from row 5 to row 2,
    // and B from row 2 to row 5.
    grid.SetCurrentColumn(0);
    grid.SetBlockEndRow(6);
    grid.SetBlockEndColumn(2);
    grid.SetSortKeyColumn(1, 1);
    grid.SetSortKeyDirection(1, 2);
    grid.RunAction(25);
    EXPECT_EQ(Text(1, 2), "E");
    EXPECT_EQ(Selected(), (std::vector<long>{2, 5}));
    // Text left the current column at 1, so moving the row is enough to read the code.
    grid.SetCurrentRow(2);
    EXPECT_EQ(grid.GetCellText(), "E");
    grid.SetCurrentRow(5);
    EXPECT_EQ(grid.GetCellText(), "B");
    // Emptying drops the selection.
    grid.SetRowCount(0);
    EXPECT_EQ(Selected(), std::vector<long>{});
}

// The test needs a grid in cell mode, so it builds its own beside the fixture's. The widget is
// declared before the sheet attached to it and is therefore destroyed after it.
TEST_F(GroupSelectionTest, CellModeSelectsNoWholeRows) {
    GridWidget cells(PostingState());
    cells.resize(300, 200);
    cells.show();
    CSpreadSheet sheet;
    sheet.Attach(&cells);
    sheet.SetRowCount(3);
    QWidget* target = nullptr;
    const QPoint at = cells.ClickPoint(2, 2, &target);
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    // In the multi-row grid a click on a row header selects the row; here neither that nor a click
    // on a data cell may count as a selected row.
    const QPoint header = cells.ClickPoint(0, 3, &target);
    QTest::mouseClick(target, Qt::LeftButton, {}, header);
    EXPECT_EQ(sheet.GetSelectedRowCount(), 0);
    EXPECT_EQ(sheet.GetNextSelectedRow(0), 0);
}

}  // namespace
}  // namespace gridtest
