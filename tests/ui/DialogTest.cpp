// Dialogs from templates: geometry, names, tab order, data exchange, focus, commands, keys,
// nested runs and errors in handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <stdexcept>

#include "grid/GridWidget.h"
#include "platform/db/Exception.h"
#include "platform/ui/DialogUnits.h"
#include "tests/support/ModalDriver.h"
#include "tests/ui/SampleDialog.h"

using kvtest::RunModal;
using kvtest::SampleDlg;

namespace {

// Gives null when the id is not found or the control is of another class. The callers use the
// result unchecked, so T must fit the control's kind in the template.
template <class T>
T* Item(CDialog& d, int id) {
    return qobject_cast<T*>(d.GetDlgItem(id));
}

// Windows' rounding of dialog units: MulDiv(v, base, div), half away from zero.
int Scale(int v, int base, int div) {
    // Adding half the divisor before the truncating division rounds to nearest: Scale(2, 7, 4) is
    // (14 + 2) / 4 = 4 for an exact 3.5. This holds only for values that are not negative.
    return (v * base + div / 2) / div;
}

}  // namespace

TEST(Dialog, ControlsSitAtTheirDialogUnitsForTheFontMetrics) {
    for (int pointSize : {10, 16}) {
        // A copy, so that changing the point size leaves the template shared by the other tests as
        // it is.
        kv::ui::DialogTemplate t = kvtest::kSampleDialog;
        t.pointSize = pointSize;
        SampleDlg d(t);
        RunModal(d, [&] {
            QFont font = d.Window()->font();
            EXPECT_EQ(font.pointSize(), pointSize);
            QFontMetrics m(font);
            // The horizontal base unit is the average width of the 52 letters, rounded. Dividing
            // by 26 gives twice the average, and adding 1 before halving rounds it: a width of 390
            // gives 15, then 16 / 2 = 8.
            int bx =
                (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 +
                 1) /
                2;
            int by = m.height();
            // A horizontal dialog unit is a quarter of bx, a vertical one an eighth of by. With bx
            // 8 and by 16 the window would be 758 by 526 pixels.
            EXPECT_EQ(d.Window()->size(), QSize(Scale(379, bx, 4), Scale(263, by, 8)));
            for (const kv::ui::ControlTemplate& c : t.controls) {
                // IDC_STATIC does not identify a single control, so a lookup by that id could not
                // be matched to this template entry.
                if (c.id == kv::ui::IDC_STATIC) continue;
                SCOPED_TRACE(c.id);
                QRect expected(Scale(c.x, bx, 4), Scale(c.y, by, 8), Scale(c.cx, bx, 4),
                               Scale(c.cy, by, 8));
                EXPECT_EQ(d.GetDlgItem(c.id)->geometry(), expected);
            }
            d.EndDialog(IDCANCEL);
        });
    }
}

TEST(Dialog, BiggerFontGivesBiggerDialog) {
    kv::ui::DialogTemplate small = kvtest::kSampleDialog, big = kvtest::kSampleDialog;
    small.pointSize = 9;
    big.pointSize = 18;
    kv::ui::BaseUnits a = kv::ui::BaseUnitsOf(kv::ui::DialogFont(small));
    kv::ui::BaseUnits b = kv::ui::BaseUnitsOf(kv::ui::DialogFont(big));
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(b.y, a.y);
    // Four horizontal units make one base width and eight vertical units one base height, so 4, 8,
    // 8, 16 maps to one base unit of offset and two of size in each direction.
    EXPECT_EQ(kv::ui::MapRect(a, 4, 8, 8, 16), QRect(a.x, a.y, 2 * a.x, 2 * a.y));
}

TEST(Dialog, ObjectNamesKindsAndTemplateFlags) {
    SampleDlg d;
    RunModal(d, [&] {
        QDialog* w = d.Window();
        // Each object name is the numeric id in decimal, which is what the findChild calls below
        // rely on; "1" is the OK button.
        EXPECT_EQ(w->objectName(), "900");
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8("样例对话框"));
        EXPECT_TRUE(w->isModal());
        EXPECT_NE(dynamic_cast<kv::grid::GridWidget*>(w->findChild<QWidget*>("1006")), nullptr);
        EXPECT_NE(w->findChild<QTreeWidget*>("1001"), nullptr);
        EXPECT_NE(w->findChild<QListWidget*>("1003"), nullptr);
        EXPECT_NE(w->findChild<QPlainTextEdit*>("1002"), nullptr);
        EXPECT_NE(w->findChild<QLabel*>("1005"), nullptr);
        auto* ok = w->findChild<QPushButton*>("1");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QString::fromUtf8("&O. 确 定"));
        EXPECT_TRUE(ok->isDefault());
        auto* group = w->findChild<QPushButton*>("1012");
        ASSERT_NE(group, nullptr);
        // isHidden tells the button's own state. isVisible would also be false if merely the
        // parent were not shown.
        EXPECT_TRUE(group->isHidden());
        EXPECT_FALSE(group->isEnabled());
        // The grid's columns come from the template's stored state.
        auto* grid = dynamic_cast<kv::grid::GridWidget*>(d.GetDlgItem(1006));
        EXPECT_EQ(grid->ColumnCount(), 4);
        // The column comes first, then the row; row 0 holds the headings.
        EXPECT_EQ(grid->DisplayText(2, 0), QString::fromUtf8("房号"));
        EXPECT_TRUE(grid->IsCheckColumn(1));
        d.EndDialog(IDCANCEL);
    });
}

TEST(Dialog, TabOrderIsTemplateOrderOfTabStops) {
    SampleDlg d;
    RunModal(d, [&] {
        // The expected order is worked out from the template instead of being written down, so a
        // control added to the sample needs no change here. Controls that are hidden, disabled or
        // without a tab stop are left out, as Tab skips them.
        std::vector<QString> expected;
        for (const auto& c : kvtest::kSampleDialog.controls) {
            QWidget* w = c.id == kv::ui::IDC_STATIC ? nullptr : d.GetDlgItem(c.id);
            if (w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                expected.push_back(w->objectName());
            }
        }
        ASSERT_EQ(expected.front(), "1006");
        std::vector<QString> seen;
        QWidget* w = d.GetDlgItem(1006);
        w->setFocus();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            seen.push_back(QApplication::focusWidget()->objectName());
            // The key goes to whichever widget has the focus now, since each Tab moves it on.
            // After as many Tabs as there are stops the focus must be back at the grid.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), "1006");  // round again
        d.EndDialog(IDCANCEL);
    });
}

TEST(Dialog, DataExchangeBothWaysInGbk) {
    SampleDlg d;
    // Set before the run: initialisation copies the members into the controls, which the first two
    // checks look at.
    d.RoomText = kv::text::Gbk("101,房间");
    d.TotalText = "12.50       ";
    RunModal(d, [&] {
        auto* edit = Item<QPlainTextEdit>(d, 1002);
        EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("101,房间"));
        EXPECT_EQ(Item<QLabel>(d, 1005)->text(), "12.50       ");  // the template's 888 replaced
        edit->setPlainText(QString::fromUtf8("张三\n李四"));
        Item<QLabel>(d, 1005)->setText("7");
        d.UpdateData(true);
        // UpdateData(true) reads the controls into the members. The edit box separates lines with
        // a bare \n, while the member gets \r\n in GBK.
        EXPECT_EQ(d.RoomText, kv::text::Gbk("张三\r\n李四"));
        EXPECT_EQ(d.TotalText, "7");
        d.RoomText = kv::text::Gbk("甲\r\n乙");
        d.UpdateData(false);
        // The other direction turns \r\n back into the single line break that the edit box holds.
        EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("甲\n乙"));
        d.EndDialog(IDCANCEL);
    });
}

TEST(Dialog, InitialisationFocus) {
    {
        SampleDlg d;  // returns true: the first tab stop (the grid) gets the focus
        RunModal(d, [&] {
            // The wrapper's GetFocus and Qt's own focus widget are checked separately, as both
            // must name the same control.
            EXPECT_EQ(d.GetFocus(), d.GetDlgItem(1006));
            EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(1006));
            d.EndDialog(IDCANCEL);
        });
    }
    {
        SampleDlg d;  // returns false after focusing the edit box: the focus stays there
        d.keepFocusOnEdit = true;
        RunModal(d, [&] {
            EXPECT_EQ(d.GetFocus(), d.GetDlgItem(1002));
            EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(1002));
            d.EndDialog(IDCANCEL);
        });
    }
}

TEST(Dialog, EnterEscapeAndCloseBoxGoThroughTheCommands) {
    struct Case {
        const char* name;
        std::function<void(SampleDlg&)> act;
        int result;
        std::vector<std::string> log;
    };
    // Builds an action that focuses a control and sends it a key. The id and key are captured by
    // value because the returned action runs long after this call has ended.
    auto key = [](int id, Qt::Key k) {
        return [id, k](SampleDlg& d) {
            d.GetDlgItem(id)->setFocus();
            QTest::keyClick(d.GetDlgItem(id), k);
        };
    };
    std::vector<Case> cases = {
        {"enter in the edit box", key(1002, Qt::Key_Return), IDOK, {"init", "ok", "destroy"}},
        {"keypad enter in the list", key(1003, Qt::Key_Enter), IDOK, {"init", "ok", "destroy"}},
        {"escape in the tree", key(1001, Qt::Key_Escape), IDCANCEL, {"init", "cancel", "destroy"}},
        {"enter on a focused button runs that button",
         [](SampleDlg& d) {
             d.GetDlgItem(1009)->setFocus();
             QTest::keyClick(d.GetDlgItem(1009), Qt::Key_Return);
             // The refresh command leaves the dialog open, so the action ends it with 5, a result
             // neither OK nor Cancel gives. Had Enter reached the default button, the log would
             // hold "ok".
             d.EndDialog(5);
         },
         5,
         {"init", "refresh", "destroy"}},
        {"enter with the default button disabled does nothing",
         [](SampleDlg& d) {
             // With OK disabled, Enter must neither run the command nor close the dialog. The
             // result 6 and a log without "ok" show that the dialog was still running when
             // EndDialog was called.
             d.GetDlgItem(1)->setEnabled(false);
             d.GetDlgItem(1002)->setFocus();
             QTest::keyClick(d.GetDlgItem(1002), Qt::Key_Return);
             d.EndDialog(6);
         },
         6,
         {"init", "destroy"}},
        {"close box",
         [](SampleDlg& d) { d.Window()->close(); },
         IDCANCEL,
         {"init", "cancel", "destroy"}},
        {"click on OK",
         [](SampleDlg& d) { QTest::mouseClick(d.GetDlgItem(1), Qt::LeftButton); },
         IDOK,
         {"init", "ok", "destroy"}},
        {"mnemonic Alt+C",
         [](SampleDlg& d) { QTest::keyClick(d.GetDlgItem(1002), Qt::Key_C, Qt::AltModifier); },
         IDCANCEL,
         {"init", "cancel", "destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, so that its log holds the events of this run alone and can
        // be compared whole, order included.
        SampleDlg d;
        int result = RunModal(d, [&] { c.act(d); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(d.log, c.log);
        EXPECT_EQ(d.Window(), nullptr);
    }
}

TEST(Dialog, CancelButtonDisabledKeepsTheCloseBoxFromClosing) {
    SampleDlg d;
    int result = RunModal(d, [&] {
        d.GetDlgItem(IDCANCEL)->setEnabled(false);
        // The close event is delivered directly to the window. Closing goes through the Cancel
        // command, so a disabled Cancel button leaves the window open.
        QCloseEvent close;
        QApplication::sendEvent(d.Window(), &close);
        EXPECT_TRUE(d.Window()->isVisible());
        // EndDialog does not depend on the Cancel button, so the program can still end the run
        // with its own result.
        d.EndDialog(7);
    });
    EXPECT_EQ(result, 7);
}

TEST(Dialog, GroupBoxMnemonicFocusesTheNextTabStop) {
    SampleDlg d;
    RunModal(d, [&] {
        // The group box cannot take the focus itself, so its mnemonic passes it to the tab stop
        // that follows, the tree. The focus starts elsewhere, in the edit box.
        QTest::keyClick(d.GetDlgItem(1002), Qt::Key_1, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), d.GetDlgItem(1001));
        d.EndDialog(IDCANCEL);
    });
}

TEST(Dialog, PreTranslateSeesSpaceBeforeAndAfterTheListActs) {
    SampleDlg d;
    RunModal(d, [&] {
        auto* list = Item<QListWidget>(d, 1003);
        list->setFocus();
        // NoUpdate makes row 1 current without selecting it, so the space key alone causes the one
        // selection change counted below.
        list->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QTest::keyClick(list, Qt::Key_Space);
        d.EndDialog(IDCANCEL);
    });
    // keyClick sends a press and a release, and the hook must see both, in this order, even though
    // the list acts on the key.
    EXPECT_EQ(d.preTranslated, (std::vector<int>{QEvent::KeyPress, QEvent::KeyRelease}));
    EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "list"), 1);  // space toggled 102
}

TEST(Dialog, NestedRunsCloseInOrder) {
    std::vector<std::string> order;
    // Writes its destruction into the list of the enclosing test through a reference, so that the
    // events of both dialogs stand in one sequence. The list must outlive the dialog.
    class Inner : public CDialog {
      public:
        explicit Inner(std::vector<std::string>& o) : CDialog(kvtest::kInnerDialog), order(o) {}
        std::vector<std::string>& order;
        void OnDestroy() override { order.push_back("inner destroyed"); }
    };
    SampleDlg outer;
    int innerResult = 0;
    outer.OnCommand(1009, [&] {
        Inner inner(order);
        // Queued before DoModal, because that call does not return until the inner dialog ends.
        // The timer then fires inside the inner dialog's event loop, where it can wait for the
        // window and press Escape.
        QTimer::singleShot(0, [&] {
            QWidget* w = kvtest::WaitForModal("901");
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), w);  // the inner one is on top
            QTest::keyClick(inner.GetDlgItem(1101), Qt::Key_Escape);
        });
        // Blocks inside the outer button's handler: the outer dialog's run stays on the stack
        // until the inner one is finished.
        innerResult = inner.DoModal();
        order.push_back("inner returned");
        outer.EndDialog(IDOK);
    });
    int result =
        RunModal(outer, [&] { QTest::mouseClick(outer.GetDlgItem(1009), Qt::LeftButton); });
    order.push_back("outer returned");
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_EQ(result, IDOK);
    // The inner OnDestroy runs before its DoModal returns, and the outer run returns only after
    // the handler has ended.
    EXPECT_EQ(order,
              (std::vector<std::string>{"inner destroyed", "inner returned", "outer returned"}));
    EXPECT_EQ(outer.log.back(), "destroy");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(),
                             QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
}

TEST(Dialog, EndDialogDuringInitialisationNeverShows) {
    SampleDlg d;
    bool shown = false;
    // Ends the dialog while it is still being initialised, before its window could be shown.
    d.init = [&](SampleDlg& self) { self.EndDialog(42); };
    QTimer probe;
    // The flag keeps its value once set, so even a window seen for a moment at one tick is
    // remembered after it has gone. The window pointer is tested first because it is null outside
    // a run.
    QObject::connect(&probe, &QTimer::timeout,
                     [&] { shown = shown || (d.Window() && d.Window()->isVisible()); });
    probe.start(0);
    // Called directly and not through RunModal, as no window will appear for an action to work on.
    EXPECT_EQ(d.DoModal(), 42);
    EXPECT_FALSE(shown);
    // Even a dialog that was never shown gets its destroy call, so cleanup placed there still
    // runs.
    EXPECT_EQ(d.log, (std::vector<std::string>{"init", "destroy"}));
}

// The box shows a heading and one line: of a database error its first diagnostic, never the
// statement (which stays on the trace channel).
TEST(Dialog, AnErrorEndsOnlyTheHandler) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* shown;
    };
    // Each case pairs what is thrown with the whole text of the box. The plain error loses "at
    // step 2", since only its first line is shown, and even a thrown int is caught.
    const Case cases[] = {
        {"plain error", [] { throw std::runtime_error("connection lost\nat step 2"); },
         "操作失败!\nconnection lost"},
        {"database error",
         [] {
             // Of this error only "no such table: Room" remains: the bracketed driver name goes,
             // and so does the trailing "(1)", which repeats the native code 1. The second record
             // and the statement do not appear.
             throw CDBException(
                 "SELECT [Room],[Type] FROM [Room] WHERE status1 like ?",
                 {{"HY000", 1, "[SQLite]no such table: Room (1)"}, {"01000", 2, "second record"}});
         },
         "数据库操作失败!\nno such table: Room"},
        {"database error without records", [] { throw CDBException("SELECT 1", {}); },
         "数据库操作失败!"},
        {"anything else", [] { throw 42; }, "操作失败!\nunknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleDlg d;
        // Must exist before the handler fails, as it collects the texts of the message boxes for
        // the check at the end.
        kvtest::MessageRecorder messages;
        d.OnCommand(1009, c.fail);
        int result = RunModal(d, [&] {
            QTest::mouseClick(d.GetDlgItem(1009), Qt::LeftButton);
            EXPECT_TRUE(d.Window()->isVisible());  // the dialog goes on
            // A second command after the failure: OK must still work and give IDOK.
            QTest::mouseClick(d.GetDlgItem(1), Qt::LeftButton);
        });
        EXPECT_EQ(result, IDOK);
        // Comparing the whole list also proves that exactly one box came up.
        EXPECT_EQ(messages.texts, (std::vector<QString>{QString::fromUtf8(c.shown)}));
    }
}

TEST(Dialog, AnErrorInAGridEventEndsOnlyThatHandler) {
    SampleDlg d;
    kvtest::MessageRecorder messages;
    d.init = [](SampleDlg& self) { self.Grid.SetRowCount(2); };
    // The grid calls this directly and not as a dialog command, so the handler goes through
    // RunHandler, which turns the exception into a message box. Otherwise it would escape into
    // Qt's event delivery.
    d.Grid.CheckClick = [&d](long, long, short) {
        d.RunHandler("CheckClick", [] { throw std::runtime_error("grid handler failed"); });
    };
    RunModal(d, [&] {
        auto* grid = dynamic_cast<kv::grid::GridWidget*>(d.GetDlgItem(1006));
        QWidget* target = nullptr;
        // Column 1, row 2, the last of the two rows set above. ClickPoint also stores the widget
        // that takes the click in target, and the point is used relative to that widget.
        QPoint at = grid->ClickPoint(1, 2, &target);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        EXPECT_EQ(grid->DisplayText(1, 2), "1");  // the tick itself happened
        EXPECT_TRUE(d.Window()->isVisible());
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(messages.texts,
              (std::vector<QString>{QString::fromUtf8("操作失败!\ngrid handler failed")}));
}

TEST(Dialog, RunsAgainAfterARun) {
    SampleDlg d;
    EXPECT_EQ(RunModal(d, [&] { d.EndDialog(IDOK); }), IDOK);
    // The controls go with the window, so after a run an id finds nothing and gives null.
    EXPECT_EQ(d.GetDlgItem(1002), nullptr);
    EXPECT_EQ(d.List.GetCount(), 0);  // the wrapper is inert once the window is gone
    // The same object can run again: the second run builds its window anew, and its result is not
    // mixed up with the first one's.
    EXPECT_EQ(RunModal(d, [&] { d.EndDialog(IDCANCEL); }), IDCANCEL);
}
