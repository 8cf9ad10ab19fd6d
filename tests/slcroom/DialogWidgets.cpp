/*
 * Finds the dialog's child widgets by object names, which are the template ids in decimal, and
 * sends them synthetic mouse, key and clipboard input. The functions below RunDialog are meant for
 * the steps it carries out, while the window is up. A finder without a match records a test
 * failure and returns null.
 */
#include "tests/slcroom/DialogWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "tests/support/ModalDriver.h"

namespace kvtest {

int RunDialog(CSlcRoomDlg& dialog, std::function<void(QWidget* window)> steps) {
    return RunModal(dialog, std::move(steps), 20000);
}

QListWidget* RoomList(QWidget* window) {
    auto* list = window->findChild<QListWidget*>("1003");
    EXPECT_NE(list, nullptr);
    return list;
}

QPlainTextEdit* RoomEdit(QWidget* window) {
    auto* edit = window->findChild<QPlainTextEdit*>("1002");
    EXPECT_NE(edit, nullptr);
    return edit;
}

QPushButton* Button(QWidget* window, int id) {
    auto* button = window->findChild<QPushButton*>(QString::number(id));
    EXPECT_NE(button, nullptr);
    return button;
}

QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

void ClickItem(QListWidget* list, const QString& text) {
    // Zero or duplicate matches end this function before any click; the caller carries on.
    QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // visualItemRect is in viewport coordinates, so an item out of view would put the click
    // outside the viewport.
    list->scrollToItem(found.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(found.front()).center());
}

void ClickButton(QPushButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void TypeInto(QPlainTextEdit* edit, const QString& text) {
    edit->setFocus(Qt::MouseFocusReason);
    // Moving the cursor also drops any selection, which the typed keys would otherwise replace.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, text);
}

}  // namespace kvtest

namespace kvtest {

void PasteInto(QPlainTextEdit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    edit->setFocus(Qt::MouseFocusReason);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace kvtest
