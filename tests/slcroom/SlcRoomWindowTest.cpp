// The window of template 129 as the framework builds it: caption, size, the six controls in
// their places with their properties, and the tab order.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/DialogUnits.h"
#include "platform/ui/Resource.h"
#include "tests/slcroom/DialogWidgets.h"
#include "tests/slcroom/RoomHotel.h"

namespace kvtest {
namespace {

// The numbers are dialog units, so the expected pixels follow the dialog font through MapRect and
// no pixel count is written down. The empty name marks the control that has to be looked up by
// type.
struct Place {
    const char* name;  // object name; "" for the label
    int x, y, cx, cy;  // dialog units
};

const Place kPlaces[] = {
    {"1002", 32, 111, 197, 22}, {"1", 95, 139, 50, 14}, {"2", 157, 139, 50, 14},
    {"1003", 7, 7, 222, 100},   {"", 8, 118, 19, 8},    {"1012", 33, 140, 50, 14},
};

class SlcRoomWindowTest : public RoomHotelTest {};

TEST_F(SlcRoomWindowTest, WindowFollowsTheTemplate) {
    SetTargetType(kv::codes::kGroupAccount);  // the group button takes part in the tab order
    RecordingSlcRoomDlg dialog;
    RunDialog(dialog, [&](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8("选择合帐的房间"));
        // The units come from the font of the same template, so the expected sizes scale with
        // whatever that font measures on the test machine.
        const kv::ui::BaseUnits units = kv::ui::BaseUnitsOf(kv::ui::DialogFont(dialog.Template()));
        EXPECT_EQ(window->size(), QSize(kv::ui::MapX(units, 241), kv::ui::MapY(units, 160)));
        EXPECT_EQ(window->font().pointSize(), 10);
        for (const Place& p : kPlaces) {
            SCOPED_TRACE(p.name);
            // findChild with a type alone returns the first match, so this lookup is unambiguous
            // just as long as the window holds a single QLabel.
            QWidget* w = *p.name ? window->findChild<QWidget*>(p.name)
                                 : static_cast<QWidget*>(window->findChild<QLabel*>());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->geometry(), kv::ui::MapRect(units, p.x, p.y, p.cx, p.cy));
        }

        EXPECT_EQ(window->findChild<QLabel*>()->text(), QString::fromUtf8("房号:"));
        EXPECT_EQ(Button(window, IDOK)->text(), QString::fromUtf8("&O. 确 定"));
        EXPECT_EQ(Button(window, IDCANCEL)->text(), QString::fromUtf8("&C. 取 消"));
        EXPECT_TRUE(Button(window, IDOK)->isDefault());
        EXPECT_FALSE(Button(window, IDCANCEL)->isDefault());

        QListWidget* list = RoomList(window);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::MultiSelection);
        EXPECT_EQ(list->flow(), QListView::TopToBottom);
        EXPECT_TRUE(list->isWrapping()) << "items in columns side by side";
        EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_FALSE(list->isSortingEnabled());
        EXPECT_NE(list->frameShape(), QFrame::NoFrame);
        EXPECT_NE(RoomEdit(window)->frameShape(), QFrame::NoFrame);

        // Tab order: edit box, OK, cancel, list, group button, and round again.
        QStringList chain;
        // nextInFocusChain walks through every widget, including ones that Tab does not stop at,
        // so the inner loop skips those without TabFocus. It also stops at the edit box, where the
        // ring closes. Six rounds record five different controls and then "1002" again, which
        // proves that nothing else takes part in the order.
        QWidget* w = RoomEdit(window);
        for (int i = 0; i < 6; ++i) {
            chain << w->objectName();
            do {
                w = w->nextInFocusChain();
            } while (w != RoomEdit(window) && !(w->focusPolicy() & Qt::TabFocus));
        }
        EXPECT_EQ(chain, QStringList({"1002", "1", "2", "1003", "1012", "1002"}));
        // The steps have to end the run themselves; cancel does so without going through OK.
        ClickButton(Button(window, IDCANCEL));
    });
}

}  // namespace
}  // namespace kvtest
