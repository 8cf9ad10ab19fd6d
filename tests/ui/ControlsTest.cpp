// The control wrappers: list box selection and notifications, the tree and its label edits,
// the wait cursor and the fixed-pitch font.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <stdexcept>

#include "tests/support/ModalDriver.h"
#include "tests/ui/SampleDialog.h"

using kvtest::RunModal;
using kvtest::SampleDlg;

namespace {

// Clicks the centre of a row. visualItemRect gives viewport coordinates, and the viewport is also
// the widget that takes an item view's mouse events, so the click is sent there and not to the
// list itself.
void ClickItem(QListWidget* list, int row, Qt::KeyboardModifiers mods = {}) {
    QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, r.center());
}

}  // namespace

TEST(ListBox, ClicksToggleSeveralItemsAndEachChangeIsReported) {
    SampleDlg d;
    RunModal(d, [&] {
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(1003));
        EXPECT_EQ(d.List.GetCount(), 5);
        EXPECT_EQ(d.List.GetText(3), "1001");  // insertion order, not sorted
        ClickItem(list, 0);
        ClickItem(list, 4);
        // No modifier key is held, yet the second click keeps row 0 selected: a plain click
        // toggles its own row and leaves the others alone.
        EXPECT_EQ(d.List.GetSelItems(), (std::vector<int>{0, 4}));
        EXPECT_GT(d.List.GetSel(4), 0);
        EXPECT_EQ(d.List.GetSel(1), 0);
        // Row 9 lies beyond the five rows, so the answer is LB_ERR, which is distinct from the 0
        // of an unselected row.
        EXPECT_EQ(d.List.GetSel(9), LB_ERR);
        ClickItem(list, 0);  // toggles off
        EXPECT_EQ(d.List.GetSelItems(), (std::vector<int>{4}));
        // Three clicks give three entries: row 0 on, row 4 on, row 0 off. Deselecting is reported
        // like selecting.
        EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "list"), 3);
        // The program's own selection changes raise nothing.
        d.List.SetSel(-1, true);
        // Index -1 addresses every row at once, so all five are selected.
        EXPECT_EQ(d.List.GetSelCount(), 5);
        d.List.SetSel(2, false);
        EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "list"), 3);
        d.EndDialog(IDCANCEL);
    });
}

TEST(ListBox, ColumnsSideBySideWithAHorizontalScrollBarAlwaysShown) {
    SampleDlg d;
    d.init = [](SampleDlg& self) {
        // Enough rows to overflow the first column and to make sure that row 150, used below,
        // exists.
        for (int i = 0; i < 200; ++i) self.List.AddString(std::to_string(300 + i));
    };
    RunModal(d, [&] {
        auto* list = qobject_cast<QListWidget*>(d.GetDlgItem(1003));
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QRect first = list->visualItemRect(list->item(0));
        QRect below = list->visualItemRect(list->item(1));
        // Rows fill a column from top to bottom before the next column starts, so row 1 has the
        // left edge of row 0.
        EXPECT_EQ(below.left(), first.left());
        EXPECT_GT(below.top(), first.top());
        QRect far = list->visualItemRect(list->item(150));
        EXPECT_GT(far.left(), first.right());  // a later column, to the right
        // The policy alone would show a bar with nothing to scroll; a maximum above 0 proves that
        // the columns really run past the visible width.
        EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
        d.EndDialog(IDCANCEL);
    });
}

TEST(TreeCtrl, BuildsNavigatesAndSelectsWithNotification) {
    SampleDlg d;
    RunModal(d, [&] {
        HTREEITEM root = d.Tree.GetRootItem();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(d.Tree.GetItemText(root), kv::text::Gbk("全部房间"));
        HTREEITEM r101 = d.Tree.GetChildItem(root);
        HTREEITEM r102 = d.Tree.GetNextSiblingItem(r101);
        EXPECT_EQ(d.Tree.GetItemText(r102), "102");
        EXPECT_EQ(d.Tree.GetNextSiblingItem(r102), nullptr);
        HTREEITEM guest = d.Tree.GetChildItem(r101);
        EXPECT_EQ(d.Tree.GetParentItem(guest), r101);
        // The count takes in every level: the root, its two rooms and the guest below the first
        // room.
        EXPECT_EQ(d.Tree.GetCount(), 4u);
        // The third argument sets the place among the siblings: TVI_FIRST goes before all of them,
        // an item's handle directly behind that item. The root's children are then 100, r101,
        // 101A, r102.
        HTREEITEM first = d.Tree.InsertItem("100", root, TVI_FIRST);
        HTREEITEM mid = d.Tree.InsertItem("101A", root, r101);
        EXPECT_EQ(d.Tree.GetChildItem(root), first);
        EXPECT_EQ(d.Tree.GetNextSiblingItem(r101), mid);
        // Inserting children leaves the root collapsed; it opens on the explicit Expand.
        EXPECT_FALSE(root->isExpanded());
        d.Tree.Expand(root, TVE_EXPAND);
        EXPECT_TRUE(root->isExpanded());

        // Emptied so that the single "tree" entry below can only come from SelectItem. Unlike
        // SetSel of the list box, a selection made by the program is reported here.
        d.log.clear();
        d.Tree.SelectItem(guest);
        EXPECT_EQ(d.Tree.GetSelectedItem(), guest);
        EXPECT_EQ(d.log, (std::vector<std::string>{"tree"}));
        d.EndDialog(IDCANCEL);
    });
}

TEST(TreeCtrl, ALabelEditStartsButIsNeverAccepted) {
    SampleDlg d;
    RunModal(d, [&] {
        auto* tree = qobject_cast<QTreeWidget*>(d.GetDlgItem(1001));
        HTREEITEM root = d.Tree.GetRootItem();
        d.Tree.SelectItem(root);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F2);
        // The editor exists only while the label is being edited. QPointer becomes null by itself
        // when Qt deletes it, which lets the wait below see the end of the edit without touching a
        // dead object.
        QPointer<QLineEdit> editor = tree->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);  // the edit started
        ASSERT_TRUE(kvtest::WaitFor([&] { return editor->hasFocus(); }));
        editor->selectAll();
        QTest::keyClicks(editor, "999");
        QTest::keyClick(editor, Qt::Key_Return);  // ends the edit, not the dialog
        ASSERT_TRUE(kvtest::WaitFor([&] { return editor.isNull(); }));
        // The typed 999 was committed with Return, but the item keeps its old text.
        EXPECT_EQ(d.Tree.GetItemText(root), kv::text::Gbk("全部房间"));
        EXPECT_TRUE(d.Window()->isVisible());
        // No "ok" in the log: Return stayed with the editor and did not reach the default button.
        EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "ok"), 0);
        d.EndDialog(IDCANCEL);
    });
}

TEST(WaitCursor, RestoresThePreviousCursorAlsoAfterAnException) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Serves as the previous cursor on Qt's override stack, which must be on top again at the end.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    try {
        CWaitCursor wait;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor nested;
            // End takes away only the nested cursor, so the outer wait cursor still shows. The
            // destructor that follows must not pop a second time, or the cross cursor would be
            // gone at the check after the catch.
            nested.End();
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // Leaves the block without a call of End on the outer object, so only its destructor can
        // restore the cursor.
        throw std::runtime_error("database gone");
    } catch (const std::runtime_error&) {
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Takes off the test's own cursor. The stack must then be empty, which shows that no wait
    // cursor was left behind.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Fonts, FixedFontIsFixedPitch) {
    // QFontInfo describes the font that Qt really matched on this machine, whereas QFont would
    // only repeat what was asked for.
    QFontInfo info(kv::ui::FixedFont());
    EXPECT_TRUE(info.fixedPitch());
}
