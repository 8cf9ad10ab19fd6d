// The room selection dialog through its real widgets, on a small hotel: the occupied rooms,
// the room text from the selection, confirmation, the group button and cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialogs/SlcRoomTemplate.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Resource.h"
#include "tests/slcroom/DialogWidgets.h"
#include "tests/slcroom/RoomHotel.h"
#include "tests/support/ModalDriver.h"

namespace kvtest {
namespace {

using kv::dialogs::IDC_ALL_MEMBERS;
using kv::dialogs::IDC_ROOM_LIST;
using kv::dialogs::IDC_ROOM_TEXT;

const QString kNoRoomMessage = QString::fromUtf8("请输入要合帐的房间!");

QStringList QList(const std::vector<std::string>& utf8) {
    QStringList out;
    for (const std::string& s : utf8) out << QString::fromStdString(s);
    return out;
}

// The fixture's default target is a guest account, so a test that needs the group button calls
// SetTargetType first.
class SlcRoomDlgTest : public RoomHotelTest {};

// The opening state is read inside the modal run, before any input, and compared after it. The
// cancel click is what ends the run.
TEST_F(SlcRoomDlgTest, ListsTheOccupiedRoomsInRoomTextOrderInTheFixedFont) {
    RecordingSlcRoomDlg dialog;
    QStringList items;
    QFont font;
    QString focus;
    const int result = RunDialog(dialog, [&](QWidget* window) {
        items = Items(RoomList(window));
        font = RoomList(window)->font();
        focus = window->focusWidget() ? window->focusWidget()->objectName() : QString();
        EXPECT_EQ(RoomEdit(window)->toPlainText(), "");
        // The dialog's own list box member must see the same rooms as the widget found by its id.
        EXPECT_EQ(dialog.RoomListBox.GetCount(), items.size());
        ClickButton(Button(window, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(items, QList(kOccupiedInOrder));
    // The order is that of text, not of numbers: "1001" comes before "201" because '1' sorts
    // before '2'.
    EXPECT_LT(items.indexOf("1001"), items.indexOf("201"));
    EXPECT_EQ(font, kv::ui::FixedFont());
    EXPECT_EQ(focus, QString::number(IDC_ROOM_TEXT));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
    EXPECT_TRUE(dialog.mergeTexts.empty());
}

TEST_F(SlcRoomDlgTest, NoOccupiedRoomLeavesTheListEmptyAndTypedRoomsStillWork) {
    // Leaves 301 to 304 in the table. 304 has status "XO", which holds an O but does not begin
    // with it, so it must not be listed either.
    db.Exec("DELETE FROM room WHERE status1 LIKE 'O%'");
    RecordingSlcRoomDlg dialog;
    const int result = RunDialog(dialog, [&](QWidget* window) {
        EXPECT_EQ(RoomList(window)->count(), 0);
        TypeInto(RoomEdit(window), "101");  // its stay is there still
        ClickButton(Button(window, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.mergeTexts, std::vector<std::string>{"101"});
}

// The rooms are clicked out of order and then released one by one. The text is rebuilt from the
// whole selection at each change, so 205 then 101 gives "101,205", and releasing the last room
// clears it.
TEST_F(SlcRoomDlgTest, SelectionWritesTheSelectedRoomsInListOrder) {
    RecordingSlcRoomDlg dialog;
    RunDialog(dialog, [&](QWidget* window) {
        QListWidget* list = RoomList(window);
        QPlainTextEdit* edit = RoomEdit(window);
        ClickItem(list, "205");
        EXPECT_EQ(edit->toPlainText(), "205");
        ClickItem(list, "101");
        EXPECT_EQ(edit->toPlainText(), "101,205");
        // The dialog's RoomText member follows the selection at once, without waiting for OK. It
        // holds GBK, hence the conversion.
        EXPECT_EQ(kv::text::Utf8FromGbk(dialog.RoomText), "101,205");
        ClickItem(list, QString::fromUtf8("贵宾1"));
        EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("101,205,贵宾1"));
        ClickItem(list, QString::fromUtf8("贵宾1"));
        ClickItem(list, "205");
        ClickItem(list, "101");
        EXPECT_EQ(edit->toPlainText(), "") << "no selection, no room text";
        ClickButton(Button(window, IDCANCEL));
    });
    EXPECT_TRUE(dialog.mergeTexts.empty());
}

TEST_F(SlcRoomDlgTest, SelectionChangeReplacesTypedText) {
    RecordingSlcRoomDlg dialog;
    const int result = RunDialog(dialog, [&](QWidget* window) {
        QPlainTextEdit* edit = RoomEdit(window);
        TypeInto(edit, "999,888");
        // In a lambda a failed ASSERT leaves just the lambda. The dialog is then still open, and
        // RunDialog cancels it after its 20 s.
        ASSERT_EQ(edit->toPlainText(), "999,888");
        // The typed 999,888 is dropped, not extended: a selection change writes the edit box anew.
        ClickItem(RoomList(window), "102");
        EXPECT_EQ(edit->toPlainText(), "102");
        ClickButton(Button(window, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.mergeTexts, std::vector<std::string>{"102"});
}

TEST_F(SlcRoomDlgTest, SpaceBarTogglesRoomsAndKeepsTheTextInStep) {
    RecordingSlcRoomDlg dialog;
    RunDialog(dialog, [&](QWidget* window) {
        QListWidget* list = RoomList(window);
        QPlainTextEdit* edit = RoomEdit(window);
        TypeInto(edit, "777");
        ClickItem(list, "101");  // the list has the focus now, 101 is the current item
        ASSERT_EQ(edit->toPlainText(), "101");
        // Down moves the current item from 101 to 102 and must not select it. Space then selects
        // 102, giving "101,102"; Up and Space release 101, which leaves "102".
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(edit->toPlainText(), "101") << "moving the caret selects nothing";
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_EQ(edit->toPlainText(), "101,102");
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_EQ(edit->toPlainText(), "102");
        ClickButton(Button(window, IDOK));
    });
    EXPECT_EQ(dialog.mergeTexts, std::vector<std::string>{"102"});
}

// The space bar in the list always shows the selection in the edit box, also when it changes
// nothing (here: a list without rooms).
TEST_F(SlcRoomDlgTest, SpaceInTheListShowsTheSelectionEvenWhenNothingToggles) {
    // With no item in the list, Space cannot change the selection, so a handler that reacts to
    // selection changes alone would leave "301" standing. The edit box has to be refreshed by the
    // key itself.
    db.Exec("DELETE FROM room");
    RecordingSlcRoomDlg dialog;
    RunDialog(dialog, [&](QWidget* window) {
        QPlainTextEdit* edit = RoomEdit(window);
        TypeInto(edit, "301");
        QTest::keyClick(edit, Qt::Key_Backtab);  // back from the edit box to the list
        // Space must go to the list; in the edit box it would just type a blank.
        ASSERT_EQ(window->focusWidget(), RoomList(window));
        QTest::keyClick(RoomList(window), Qt::Key_Space);
        EXPECT_EQ(edit->toPlainText(), "");
        ClickButton(Button(window, IDCANCEL));
    });
}

// Confirmation of a typed room text, by the OK button or by Enter in the edit box: the rooms
// handed over joined by ",", or the message, the dialog open with the text as typed.
struct ConfirmCase {
    const char* name;
    const char* typed;  // UTF-8; typed key by key when printable ASCII, else pasted
    bool byEnter;
    const char* handedOver;         // UTF-8; nullptr: refused with the message
    const char* message = nullptr;  // UTF-8; nullptr: "请输入要合帐的房间!"
};

// Decides between typing and pasting. An empty text counts as printable and types nothing, while
// "\n" (0x0A), a tab, or a Chinese character sends the whole text through the clipboard.
bool IsPrintableAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

const ConfirmCase kConfirmCases[] = {
    {"nothing typed", "", false, nullptr},
    {"blanks only", "    ", false, nullptr},
    {"line breaks only", "\n\n", false, nullptr},
    {"blanks, tabs and line breaks", "  \t\n  \n\t ", true, nullptr},
    {"surrounding blanks", "   101,102   ", false, "101,102"},
    {"surrounding line breaks", "\n 101,102 \n", true, "101,102"},
    {"blanks around each room", " 101, 102 ", false, "101,102"},
    {"full-width and ideographic commas", "101，贵宾1、 205", false, "101,贵宾1,205"},
    {"line breaks between rooms", "101\n102\n\n205", true, "101,102,205"},
    {"empty fields and repeats", ",101,,102,101,　102　,", false, "101,102"},
    {"separators only", " ,，、\n", false, nullptr},
    {"rooms without a stay", "999, 101,abc，301", false, nullptr,
     "以下房间没有在住客人: 999, abc, 301"},
    {"Chinese room", "贵宾1", true, "贵宾1"},
    {"group marker typed", "##########", false, "##########"},
};

TEST_F(SlcRoomDlgTest, ConfirmTrimsTheTypedTextOrRefusesAnEmptyOne) {
    for (const ConfirmCase& c : kConfirmCases) {
        SCOPED_TRACE(c.name);
        RecordingSlcRoomDlg dialog;
        std::string message;
        bool stayedOpen = false;
        QString focusAfter;
        const QString typed = QString::fromUtf8(c.typed);
        const int result = RunDialog(dialog, [&](QWidget* window) {
            QPlainTextEdit* edit = RoomEdit(window);
            if (IsPrintableAscii(typed)) {
                TypeInto(edit, typed);
            } else {
                PasteInto(edit, typed);  // Tab moves the focus, Enter confirms
            }
            // Makes sure the widget took the text unchanged, line breaks and tabs included;
            // otherwise the case would test a different input.
            ASSERT_EQ(edit->toPlainText(), typed);
            // Queued before the confirmation, since the message box blocks it. It is left out when
            // a hand-over is expected, because waiting for a box that does not come fails the
            // test.
            if (!c.handedOver) AnswerMessageBox("ok", &message);
            if (c.byEnter) {
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                ClickButton(Button(window, IDOK));  // the button takes the focus
            }
            // An accepted text has already ended the dialog, so there is nothing left to look at
            // or cancel.
            if (c.handedOver) return;
            stayedOpen = QApplication::activeModalWidget() == window && window->isVisible();
            EXPECT_EQ(edit->toPlainText(), typed) << "the text as typed stays";
            // After a click on OK the button had the focus, so finding the edit box here shows
            // that the refusal moved it back.
            focusAfter = window->focusWidget() ? window->focusWidget()->objectName() : QString();
            ClickButton(Button(window, IDCANCEL));
        });
        if (c.handedOver) {
            EXPECT_EQ(result, IDOK);
            ASSERT_EQ(dialog.mergeTexts.size(), 1u);
            EXPECT_EQ(kv::text::Utf8FromGbk(dialog.mergeTexts[0]), c.handedOver);
            EXPECT_TRUE(message.empty());
        } else {
            // A case without a message of its own expects the general request to enter rooms.
            EXPECT_EQ(kv::text::ToQString(message),
                      c.message ? QString::fromUtf8(c.message) : kNoRoomMessage);
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(focusAfter, QString::number(IDC_ROOM_TEXT));
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(dialog.mergeTexts.empty());
        }
    }
}

TEST_F(SlcRoomDlgTest, RefusedTextCanBeCorrectedAndConfirmed) {
    RecordingSlcRoomDlg dialog;
    const int result = RunDialog(dialog, [&](QWidget* window) {
        QPlainTextEdit* edit = RoomEdit(window);
        TypeInto(edit, "   ");
        AnswerMessageBox("ok");
        ClickButton(Button(window, IDOK));
        // The keyboard is back in the edit box: the dialog is the active window again.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // The application has a focus widget only while one of its windows is active, so this
        // check needs the wait before it.
        EXPECT_EQ(QApplication::focusWidget(), edit);
        // Typed after the three blanks that are still there: the box holds "   205", and the
        // hand-over is "205".
        TypeInto(edit, "205");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.mergeTexts, std::vector<std::string>{"205"});
}

// Besides the named account types, the bare values -1 and 7 are tried: whatever is not a group
// must hide and disable the button.
TEST_F(SlcRoomDlgTest, GroupButtonOnlyForAGroupTarget) {
    const struct {
        int32_t type;
        bool offered;
    } cases[] = {{kv::codes::kGuestAccount, false},
                 {kv::codes::kGroupAccount, true},
                 {kv::codes::kCompanyAccount, false},
                 {kv::codes::kTravelAgentAccount, false},
                 {-1, false},
                 {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Must come before the dialog is created and run, so that it opens under this type.
        SetTargetType(c.type);
        RecordingSlcRoomDlg dialog;
        RunDialog(dialog, [&](QWidget* window) {
            QPushButton* all = Button(window, IDC_ALL_MEMBERS);
            EXPECT_EQ(all->isVisible(), c.offered);
            EXPECT_EQ(all->isEnabled(), c.offered);
            EXPECT_EQ(all->text(), QString::fromUtf8("所有团员"));
            // The focus stays in the edit box whatever the button does.
            EXPECT_EQ(window->focusWidget(), RoomEdit(window));
            ClickButton(Button(window, IDCANCEL));
        });
        EXPECT_TRUE(dialog.mergeTexts.empty());
    }
}

TEST_F(SlcRoomDlgTest, GroupButtonHandsOverTheMarkerWhateverIsSelectedOrTyped) {
    SetTargetType(kv::codes::kGroupAccount);
    RecordingSlcRoomDlg dialog;
    const int result = RunDialog(dialog, [&](QWidget* window) {
        // The selection puts "101,205" in the edit box, so there is a room text the button could
        // wrongly hand over instead of the marker.
        ClickItem(RoomList(window), "101");
        ClickItem(RoomList(window), "205");
        ClickButton(Button(window, IDC_ALL_MEMBERS));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.mergeTexts, std::vector<std::string>{"##########"});
}

TEST_F(SlcRoomDlgTest, CancelClosesWithoutTheMergeDialog) {
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "cancel button");
        RecordingSlcRoomDlg dialog;
        const int result = RunDialog(dialog, [&](QWidget* window) {
            // With a room selected the dialog holds a text that OK would accept, so an empty
            // mergeTexts shows that cancel dropped it.
            ClickItem(RoomList(window), "101");
            if (byEscape) {
                // The key goes to the list, which has the focus after the click, so Escape has to
                // work from there as well.
                QTest::keyClick(RoomList(window), Qt::Key_Escape);
            } else {
                ClickButton(Button(window, IDCANCEL));
            }
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(dialog.mergeTexts.empty());
    }
}

// A database error while the list is filled ends the initialisation only: it is reported, the
// wait cursor goes, and the dialog still takes typed rooms.
TEST_F(SlcRoomDlgTest, DatabaseErrorWhileFillingIsReportedAndTheDialogStillWorks) {
    // The drop hits the query that fills the list. Typed rooms are checked against their stays,
    // which are untouched, so 101 can still be confirmed.
    db.Exec("DROP TABLE room");
    RecordingSlcRoomDlg dialog;
    std::string message;
    // Queued before RunDialog and not inside its steps: the error is reported while the dialog
    // initialises, and the message box has to be answered before the steps can work in window 129.
    AnswerMessageBox("ok", &message);
    const int result = RunDialog(dialog, [&](QWidget* window) {
        EXPECT_EQ(RoomList(window)->count(), 0);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor stayed";
        TypeInto(RoomEdit(window), "101");
        ClickButton(Button(window, IDOK));
    });
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.mergeTexts, std::vector<std::string>{"101"});
}

}  // namespace
}  // namespace kvtest
