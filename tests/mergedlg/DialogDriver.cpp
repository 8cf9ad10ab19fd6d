/*
 * Works a running merge dialog through synthetic mouse and key events and reads its widgets back
 * as UTF-8 text. RunDialog hands the test's steps to the modal driver, and the steps call the
 * other helpers with the window they receive. Controls are found by object name, which is the
 * template id in decimal. The grid, tree and button lookups record a failure and return null when
 * nothing matches, while the click helpers stop at a failed check; that ends only the helper, and
 * the calling steps go on.
 */
#include "tests/mergedlg/DialogDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "dialogs/KolvisarDlg.h"
#include "grid/GridWidget.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Controls.h"
#include "tests/support/ModalDriver.h"

namespace mergedlgtest {

// Steps may close the dialog themselves; the cancel button is clicked only while this window is
// still the active modal one.
int RunDialog(CKolvisarDlg& dialog, std::function<void(QWidget* window)> steps) {
    return kvtest::RunModal(dialog, [steps = std::move(steps)](QWidget* window) {
        steps(window);
        if (QApplication::activeModalWidget() == window) ClickButton(Button(window, IDCANCEL));
    });
}

kv::grid::GridWidget* Grid(QWidget* window, int id) {
    auto* grid = window->findChild<kv::grid::GridWidget*>(QString::number(id));
    EXPECT_NE(grid, nullptr) << id;
    return grid;
}

QTreeWidget* Tree(QWidget* window) {
    auto* tree = window->findChild<QTreeWidget*>("1001");
    EXPECT_NE(tree, nullptr);
    return tree;
}

QPushButton* Button(QWidget* window, int id) {
    auto* button = window->findChild<QPushButton*>(QString::number(id));
    EXPECT_NE(button, nullptr) << id;
    return button;
}

std::string Text(QWidget* window, int id) {
    return kv::ui::ControlText(window->findChild<QWidget*>(QString::number(id))).toStdString();
}

// Grid cells count from 1 and CellText takes the column first, while the result is by row from 0:
// the cell at column 2, row 1 lands in rows[0][1].
std::vector<std::vector<std::string>> Rows(kv::grid::GridWidget* grid) {
    std::vector<std::vector<std::string>> rows;
    for (long r = 1; r <= grid->RowCount(); ++r) {
        std::vector<std::string> row;
        for (long c = 1; c <= grid->ColumnCount(); ++c)
            row.push_back(kv::text::Utf8FromGbk(grid->CellText(c, r)));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> Column(kv::grid::GridWidget* grid, long column) {
    std::vector<std::string> out;
    for (long r = 1; r <= grid->RowCount(); ++r)
        out.push_back(kv::text::Utf8FromGbk(grid->CellText(column, r)));
    return out;
}

// ClickPoint also names the widget that must receive the event; it stays null for a cell that
// cannot be clicked.
void ClickCell(kv::grid::GridWidget* grid, long column, long row, Qt::KeyboardModifiers modifiers) {
    QWidget* target = nullptr;
    const QPoint at = grid->ClickPoint(column, row, &target);
    ASSERT_NE(target, nullptr) << "cell " << column << "," << row << " cannot be clicked";
    QTest::mouseClick(target, Qt::LeftButton, modifiers, at);
}

void PressSpace(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(widget, Qt::Key_Space);
}

void ClickButton(QPushButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

namespace {
// Parent before children, depth first, so collapsed branches are listed too.
void CollectPaths(QTreeWidgetItem* item, std::vector<std::string>& out) {
    out.push_back(kv::ui::TreeItemPath(item).toStdString());
    for (int i = 0; i < item->childCount(); ++i) CollectPaths(item->child(i), out);
}
}  // namespace

std::vector<std::string> TreePaths(QTreeWidget* tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) CollectPaths(tree->topLevelItem(i), out);
    return out;
}

void ClickTreeNode(QTreeWidget* tree, const std::string& pathUtf8) {
    QTreeWidgetItem* found = nullptr;
    QTreeWidgetItemIterator it(tree);
    // The iterator also visits nodes under collapsed parents; the first node with an equal path
    // wins.
    for (; *it; ++it)
        if (kv::ui::TreeItemPath(*it).toStdString() == pathUtf8) {
            found = *it;
            break;
        }
    ASSERT_NE(found, nullptr) << pathUtf8;
    // A node under a collapsed parent has no visible rectangle, so the parents are opened and the
    // node scrolled into view before its position is taken.
    for (QTreeWidgetItem* p = found->parent(); p; p = p->parent()) p->setExpanded(true);
    tree->scrollToItem(found);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(found).center());
    // Confirms that the click really landed on the node.
    ASSERT_EQ(tree->currentItem(), found) << pathUtf8;
}

}  // namespace mergedlgtest
