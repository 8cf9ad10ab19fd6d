// The merge dialog's widgets as a cashier meets them: found by their template ids, worked by
// mouse and keyboard events. Modal runs are driven with tests/support/ModalDriver.h.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ModalDriver.h"

class QPushButton;
class QTreeWidget;
class QWidget;
class CKolvisarDlg;

namespace kv::grid {
class GridWidget;
}

namespace mergedlgtest {

using kvtest::AnswerInTurn;

// Runs dialog.DoModal() with `steps` carried out inside its modal run once window 130 is up,
// then closes it with "&B. 返 回". Returns the run's result.
int RunDialog(CKolvisarDlg& dialog, std::function<void(QWidget* window)> steps);

kv::grid::GridWidget* Grid(QWidget* window, int id);
QTreeWidget* Tree(QWidget* window);
QPushButton* Button(QWidget* window, int id);
// The text of a control (static text 1005), UTF-8.
std::string Text(QWidget* window, int id);

// The grid's data rows, each row its cells' texts in UTF-8, columns 1..n.
std::vector<std::vector<std::string>> Rows(kv::grid::GridWidget* grid);
// One column of every data row, UTF-8.
std::vector<std::string> Column(kv::grid::GridWidget* grid, long column);

// A left click on a cell (row 0: the column header), with keyboard modifiers.
void ClickCell(kv::grid::GridWidget* grid, long column, long row,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Space pressed and released while the grid has the focus.
void PressSpace(QWidget* widget);
void ClickButton(QPushButton* button);

// Every node of the tree as its path ("全部房间/101/张三"), in display order, UTF-8.
std::vector<std::string> TreePaths(QTreeWidget* tree);
// Selects the node at the path by a mouse click (its parents expanded first).
void ClickTreeNode(QTreeWidget* tree, const std::string& pathUtf8);

}  // namespace mergedlgtest
