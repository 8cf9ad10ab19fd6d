/*
 * Carries out script actions on the running dialogs by sending Qt mouse and key events, and
 * compares or prints what the controls show. FindAction looks a name up in kActions, whose entry
 * holds the function to run. RunDialog stores the chosen dialog in the context, and the actions on
 * a control reach it through FindControl. An action gives Done, Fail with a reason, or Wait with a
 * reason when the awaited state may still come about. Actions that send input make their
 * preliminary checks first, then call beforeInput, then send the events.
 */
#include "host/Actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <set>

#include "grid/GridWidget.h"
#include "platform/ui/Controls.h"

namespace kv::host {

namespace {

using kv::grid::GridWidget;

Status Fail(ActionContext& c, const QString& reason) {
    c.reason = reason;
    return Status::Fail;
}

// The actions return Wait before they send any input, so running one again after a Wait repeats no
// click or key press.
Status Wait(ActionContext& c, const QString& reason) {
    c.reason = reason;
    return Status::Wait;
}

// True when w is the modal window on top and has the keyboard. A modal window on top that
// lost the activation (a message box over it closed, and the window system gave the
// activation to no one) is activated, as the cashier's click on it would.
bool IsActiveModal(QWidget* w) {
    // The visibility test comes first because a closed window must not be activated again.
    // Activation may take effect later than the call, so the state is read afresh; while it is
    // still false the callers answer Wait.
    if (!w || !w->isVisible() || QApplication::activeModalWidget() != w) return false;
    if (!w->isActiveWindow()) w->activateWindow();
    return w->isActiveWindow();
}

// Names a window for the reason texts. A message box is told by its text, other windows by their
// object name.
QString Describe(QWidget* w) {
    if (!w) return QStringLiteral("none");
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        return QStringLiteral("message box \"%1\"").arg(box->text());
    }
    return QStringLiteral("window %1").arg(w->objectName());
}

// The grid widget behind a control. The module carries its own copy of the grid code, so
// its widgets are recognised by class name (a cast by type would compare the host's copy
// of the type with the module's); the two copies are the same code and layout.
GridWidget* AsGrid(QWidget* w) {
    return w && w->inherits("kv::grid::GridWidget") ? static_cast<GridWidget*>(w) : nullptr;
}

// The control ID of the chosen dialog, once that dialog takes input. Wait while it is
// covered (a message box) or not yet active; fail when it is gone or has no such control.
Status FindControl(const ScriptAction& a, ActionContext& c, QWidget** control) {
    // The QPointer turns null when the dialog is destroyed, which gives the first failure below.
    QPointer<QWidget>& dialog = *c.dialog;
    if (!dialog) {
        return Fail(c, QStringLiteral("no dialog to address: none was chosen by \"dialog ID\", "
                                      "or the chosen one has gone"));
    }
    // Must come before IsActiveModal, which is false for a hidden window as well: a closed dialog
    // would otherwise give Wait instead of Fail.
    if (!dialog->isVisible())
        return Fail(c, QStringLiteral("dialog %1 has closed").arg(dialog->objectName()));
    if (!IsActiveModal(dialog)) {
        return Wait(c, QStringLiteral("dialog %1 to take input (active: %2)")
                           .arg(dialog->objectName(), Describe(QApplication::activeModalWidget())));
    }
    *control = dialog->findChild<QWidget*>(a.args[0]);
    // The lookup is by object name among all descendants of the dialog, so controls nested in
    // other widgets are found too.
    if (!*control) {
        return Fail(
            c, QStringLiteral("dialog %1 has no control %2").arg(dialog->objectName(), a.args[0]));
    }
    return Status::Done;
}

// The point is in the target's own coordinates. For lists and trees the target is therefore the
// viewport, which is what visualItemRect refers to.
void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(target, Qt::LeftButton, mods, at);
}

// Presses one key as the keyboard would, with its text.
void PressKey(QWidget* w, const QString& key) {
    if (key == QLatin1String("space")) {
        QTest::keyClick(w, Qt::Key_Space);
    } else if (key == QLatin1String("enter")) {
        QTest::keyClick(w, Qt::Key_Return);
    } else if (key == QLatin1String("escape")) {
        QTest::keyClick(w, Qt::Key_Escape);
    } else {
        // Any other key is pressed by its first character, so the string must not be empty.
        QTest::keyClick(w, key.at(0).toLatin1());
    }
}

// Types text into the focused widget, one character a key press.
void TypeText(QWidget* w, const QString& text) {
    // Going by code points keeps a character outside the basic plane in one key press instead of
    // splitting it into two surrogates.
    for (char32_t cp : text.toUcs4()) {
        if (cp >= 0x20 && cp < 0x7F) {
            QTest::keyClick(w, static_cast<char>(cp));
        } else {
            // Characters outside printable ASCII have no key code to use here, so the event
            // carries the character as its text, and edit boxes insert that text.
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&cp, 1),
                                Qt::NoModifier);
        }
    }
}

// --- actions ---------------------------------------------------------------------------------

Status RunDialog(const ScriptAction& a, ActionContext& c) {
    QWidget* w = QApplication::activeModalWidget();
    // The context's dialog changes only on success, so during a Wait the dialog chosen earlier
    // stays in place.
    if (!IsActiveModal(w) || w->objectName() != a.args[0]) {
        return Wait(c, QStringLiteral("dialog %1 (active: %2)").arg(a.args[0], Describe(w)));
    }
    *c.dialog = w;
    return Status::Done;
}

Status RunType(const ScriptAction& a, ActionContext& c) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    // Type and state are checked before beforeInput, so a refused action leaves the old text and
    // the focus as they were.
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) {
        return Fail(c, QStringLiteral("control %1 is not an edit box").arg(a.args[0]));
    }
    if (!w->isVisible() || !w->isEnabled()) {
        return Fail(c, QStringLiteral("edit box %1 is hidden or disabled").arg(a.args[0]));
    }
    c.beforeInput();
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);  // select all: typing replaces it
    // With no text to type, nothing would replace the selection, so the old content is deleted
    // explicitly.
    if (a.args[1].isEmpty()) {
        QTest::keyClick(w, Qt::Key_Delete);
    } else {
        TypeText(w, a.args[1]);
    }
    return Status::Done;
}

Status RunSelect(const ScriptAction& a, ActionContext& c) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    auto* list = qobject_cast<QListWidget*>(w);
    if (!list) return Fail(c, QStringLiteral("control %1 is not a list box").arg(a.args[0]));
    // Row numbers are collected for every named item before the first click, so an unknown name
    // fails with the list unchanged. A set makes a name given twice count once, and of several
    // items with the same text the first found is taken.
    std::set<int> wanted;
    for (int i = 1; i < a.args.size(); ++i) {
        QList<QListWidgetItem*> found = list->findItems(a.args[i], Qt::MatchExactly);
        if (found.isEmpty()) {
            return Fail(c,
                        QStringLiteral("list box %1 has no item \"%2\"").arg(a.args[0], a.args[i]));
        }
        wanted.insert(list->row(found.first()));
    }
    c.beforeInput();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // A Ctrl click toggles a row, so rows already in the wanted state must be skipped. With
        // rows 0 and 2 selected and 2 and 3 wanted, just 0 and 3 are clicked.
        if (item->isSelected() == (wanted.count(row) > 0)) continue;
        // Scrolling comes before visualItemRect is read, since it moves the item's rectangle and
        // brings it into view.
        list->scrollToItem(item);
        Click(list->viewport(), list->visualItemRect(item).center(), Qt::ControlModifier);
    }
    // The clicks may not have had the wanted effect: a list that allows one selected item drops
    // the first when a second is clicked. The whole list is therefore compared again.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected() != (wanted.count(row) > 0)) {
            return Fail(c, QStringLiteral("list box %1 did not take the selection (item %2)")
                               .arg(a.args[0], list->item(row)->text()));
        }
    }
    return Status::Done;
}

Status RunKey(const ScriptAction& a, ActionContext& c) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    if (!w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) {
        return Fail(c, QStringLiteral("control %1 cannot take the focus").arg(a.args[0]));
    }
    c.beforeInput();
    w->setFocus(Qt::TabFocusReason);
    // The focus may land on another widget than w, for example its focus proxy, so the key goes to
    // the widget that really has it, and to w when none does.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    PressKey(focus, a.args[1]);
    return Status::Done;
}

Status RunClick(const ScriptAction& a, ActionContext& c) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    // QAbstractButton also covers check boxes and radio buttons, so this action works on those as
    // well.
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button) return Fail(c, QStringLiteral("control %1 is not a button").arg(a.args[0]));
    if (!button->isVisible()) return Fail(c, QStringLiteral("button %1 is hidden").arg(a.args[0]));
    if (!button->isEnabled())
        return Fail(c, QStringLiteral("button %1 is disabled").arg(a.args[0]));
    c.beforeInput();
    // The event is delivered within this call, so a handler that runs a modal dialog keeps it from
    // returning until that dialog closes. The button is not touched afterwards, as the handler may
    // have closed its window.
    Click(button, button->rect().center());
    return Status::Done;
}

Status RunTree(const ScriptAction& a, ActionContext& c) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    auto* tree = qobject_cast<QTreeWidget*>(w);
    if (!tree) return Fail(c, QStringLiteral("control %1 is not a tree").arg(a.args[0]));
    QTreeWidgetItem* item = nullptr;
    QTreeWidgetItem* holder = tree->invisibleRootItem();
    // Walks down one level for each part of the path: "A/B" looks for A among the top items, then
    // for B among A's children. The first match on a level is taken, without trying a later one of
    // the same text. Splitting gives at least one part, so item is set when the loop ends.
    for (const QString& level : a.args[1].split(QLatin1Char('/'))) {
        item = nullptr;
        for (int i = 0; i < holder->childCount() && !item; ++i) {
            if (holder->child(i)->text(0) == level) item = holder->child(i);
        }
        if (!item) {
            return Fail(c, QStringLiteral("tree %1 has no node \"%2\"").arg(a.args[0], a.args[1]));
        }
        holder = item;
    }
    c.beforeInput();
    // An item under a collapsed parent has no rectangle to click, so its ancestors are opened
    // first.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    // A node that is already current and selected is not clicked again.
    if (tree->currentItem() == item && item->isSelected()) return Status::Done;
    tree->scrollToItem(item);
    Click(tree->viewport(), tree->visualItemRect(item).center());
    // The click may leave the node unselected, for instance when the item is not selectable, so
    // the result is checked.
    if (!item->isSelected()) {
        return Fail(c, QStringLiteral("tree %1 did not select \"%2\"").arg(a.args[0], a.args[1]));
    }
    return Status::Done;
}

// Used by the actions that click in a grid. The view is synchronised before the caller asks for
// click points, because rows filled by the last input would otherwise reach it only from the event
// loop.
Status FindGrid(const ScriptAction& a, ActionContext& c, GridWidget** grid) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    *grid = AsGrid(w);
    if (!*grid) return Fail(c, QStringLiteral("control %1 is not a grid").arg(a.args[0]));
    (*grid)->SyncView();
    return Status::Done;
}

// Where to click cell (column, row); Fail when the cell cannot be clicked.
Status CellTarget(ActionContext& c, GridWidget* grid, long column, long row, QWidget** target,
                  QPoint* at) {
    *at = grid->ClickPoint(column, row, target);
    // ClickPoint reports success through the target: null means there is no place to click. The
    // point belongs to that widget, so the two must be used together.
    if (*target) return Status::Done;
    return Fail(c, QStringLiteral("cell %1,%2 of grid %3 cannot be clicked")
                       .arg(column)
                       .arg(row)
                       .arg(grid->objectName()));
}

Status RunCell(const ScriptAction& a, ActionContext& c) {
    GridWidget* grid = nullptr;
    if (Status s = FindGrid(a, c, &grid); s != Status::Done) return s;
    QWidget* target = nullptr;
    QPoint at;
    if (Status s = CellTarget(c, grid, a.args[1].toLong(), a.args[2].toLong(), &target, &at);
        s != Status::Done) {
        return s;
    }
    c.beforeInput();
    Click(target, at);
    return Status::Done;
}

Status RunTick(const ScriptAction& a, ActionContext& c) {
    GridWidget* grid = nullptr;
    if (Status s = FindGrid(a, c, &grid); s != Status::Done) return s;
    const long row = a.args[1].toLong();
    if (!grid->IsCheckColumn(1)) {
        return Fail(c, QStringLiteral("column 1 of grid %1 has no tick boxes").arg(a.args[0]));
    }
    if (row < 1 || row > grid->RowCount()) {
        return Fail(c, QStringLiteral("grid %1 has no row %2 (rows: %3)")
                           .arg(a.args[0])
                           .arg(row)
                           .arg(grid->RowCount()));
    }
    // A click toggles the box, so one that already shows the wanted "1" or "0" must not be
    // clicked. This returns before beforeInput, as no input is sent.
    if (grid->DisplayText(1, row) == a.args[2]) return Status::Done;
    QWidget* target = nullptr;
    QPoint at;
    if (Status s = CellTarget(c, grid, 1, row, &target, &at); s != Status::Done) return s;
    c.beforeInput();
    Click(target, at);
    // Read back after the click, so a box that stayed as it was, or was set back by a handler,
    // gives Fail.
    if (grid->DisplayText(1, row) != a.args[2]) {
        return Fail(
            c,
            QStringLiteral("the tick of row %1 of grid %2 did not change").arg(row).arg(a.args[0]));
    }
    return Status::Done;
}

// A point of the row to click for selecting it whole: its row header, or its first visible
// cell when the grid shows no row headers.
Status ClickRow(ActionContext& c, GridWidget* grid, long row, Qt::KeyboardModifiers mods) {
    // Column 0, the row header, is tried first. The loop stops at the first column that gives a
    // target, so the row gets one click; a second Ctrl click would undo the first.
    for (long column = 0; column <= grid->ColumnCount(); ++column) {
        QWidget* target = nullptr;
        QPoint at = grid->ClickPoint(column, row, &target);
        if (target) {
            Click(target, at, mods);
            return Status::Done;
        }
    }
    return Fail(
        c, QStringLiteral("row %1 of grid %2 cannot be clicked").arg(row).arg(grid->objectName()));
}

Status RunRows(const ScriptAction& a, ActionContext& c) {
    GridWidget* grid = nullptr;
    if (Status s = FindGrid(a, c, &grid); s != Status::Done) return s;
    std::vector<long> wanted;
    for (int i = 1; i < a.args.size(); ++i) {
        long row = a.args[i].toLong();
        if (row < 1 || row > grid->RowCount()) {
            return Fail(c, QStringLiteral("grid %1 has no row %2 (rows: %3)")
                               .arg(a.args[0])
                               .arg(row)
                               .arg(grid->RowCount()));
        }
        // A repeated row is dropped, because its second Ctrl click would deselect it again. The
        // order of the script is kept for the clicks.
        if (std::find(wanted.begin(), wanted.end(), row) == wanted.end()) wanted.push_back(row);
    }
    c.beforeInput();
    // With no rows named the action clears the selection, by a Ctrl click on each selected row.
    if (wanted.empty()) {
        std::vector<long> selected = grid->SelectedRows();  // a copy: clicks change it
        for (long row : selected) {
            if (Status s = ClickRow(c, grid, row, Qt::ControlModifier); s != Status::Done) return s;
        }
    } else {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // The plain first click replaces the old selection and the Ctrl clicks add to it. With
            // 1 and 4 selected and 3 and 2 wanted, the first click leaves 3 and the second makes
            // it 2 and 3.
            Qt::KeyboardModifiers mods = i == 0 ? Qt::NoModifier : Qt::ControlModifier;
            if (Status s = ClickRow(c, grid, wanted[i], mods); s != Status::Done) return s;
        }
    }
    // The script may name rows in any order, while the selection is compared as an ascending list:
    // 3, 2 has to become 2, 3 first.
    std::sort(wanted.begin(), wanted.end());
    if (grid->SelectedRows() != wanted) {
        return Fail(c, QStringLiteral("grid %1 did not take the row selection").arg(a.args[0]));
    }
    return Status::Done;
}

Status RunAnswer(const ScriptAction& a, ActionContext& c) {
    // The box is taken from the top of the modal windows, not from the context's dialog, so an
    // answer needs no earlier dialog action.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !IsActiveModal(box)) {
        return Wait(c, QStringLiteral("a message box (active: %1)")
                           .arg(Describe(QApplication::activeModalWidget())));
    }
    static const std::pair<const char*, QMessageBox::StandardButton> kButtons[] = {
        {"ok", QMessageBox::Ok},
        {"yes", QMessageBox::Yes},
        {"no", QMessageBox::No},
        {"cancel", QMessageBox::Cancel}};
    QAbstractButton* button = nullptr;
    for (const auto& [name, standard] : kButtons) {
        // The box gives null for a standard button it does not have. An unknown name matches no
        // entry and leaves null too, so both end in the failure below.
        if (a.args[0] == QLatin1String(name)) button = box->button(standard);
    }
    if (!button) {
        return Fail(
            c,
            QStringLiteral("the message box \"%1\" has no %2 button").arg(box->text(), a.args[0]));
    }
    c.beforeInput();
    // As with other buttons, nothing is read from the box after the click, which normally closes
    // it.
    Click(button, button->rect().center());
    return Status::Done;
}

// Takes off tabs and other Unicode spaces as well as blanks; leading ones stay, so " 5 " becomes "
// 5".
QString WithoutTrailingBlanks(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

// `expect` compares the text exactly, blanks included; `expect-trimmed` without the trailing
// blanks of either side (the grids show amounts and codes padded to their column's width).
Status CompareText(const ScriptAction& a, ActionContext& c, bool trimmed) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    QString text = kv::ui::ControlText(w);
    // A null string means the control has no text at all. An empty one is a valid text and can
    // match an empty expectation.
    if (text.isNull()) return Fail(c, QStringLiteral("control %1 has no text").arg(a.args[0]));
    if (trimmed ? WithoutTrailingBlanks(text) != WithoutTrailingBlanks(a.args[1])
                : text != a.args[1]) {
        return Fail(
            c,
            QStringLiteral("control %1 shows \"%2\", not \"%3\"").arg(a.args[0], text, a.args[1]));
    }
    return Status::Done;
}

Status RunExpect(const ScriptAction& a, ActionContext& c) {
    return CompareText(a, c, false);
}

Status RunExpectTrimmed(const ScriptAction& a, ActionContext& c) {
    return CompareText(a, c, true);
}

// Prints each node before its children, depth first, so the lines follow the order of a fully
// expanded tree. Collapsed branches are included, as the items are read and not the view.
void DumpTree(QTreeWidgetItem* holder, ActionContext& c) {
    for (int i = 0; i < holder->childCount(); ++i) {
        c.print(kv::ui::TreeItemPath(holder->child(i)));
        DumpTree(holder->child(i), c);
    }
}

Status RunDump(const ScriptAction& a, ActionContext& c) {
    QWidget* w = nullptr;
    if (Status s = FindControl(a, c, &w); s != Status::Done) return s;
    if (GridWidget* grid = AsGrid(w)) {
        grid->SyncView();
        // Row 0 puts the column headers on the first line. Columns start at 1, which leaves the
        // row headers out. Each row is one line with its cells separated by tabs, so a grid of 3
        // rows gives 4 lines.
        for (long row = 0; row <= grid->RowCount(); ++row) {
            QStringList cells;
            for (long column = 1; column <= grid->ColumnCount(); ++column) {
                cells << grid->DisplayText(column, row);
            }
            c.print(cells.join(QLatin1Char('\t')));
        }
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) c.print(list->item(i)->text());
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        DumpTree(tree->invisibleRootItem(), c);
    } else {
        return Fail(c, QStringLiteral("control %1 is not a grid, list box or tree").arg(a.args[0]));
    }
    return Status::Done;
}

Status RunShot(const ScriptAction& a, ActionContext& c) {
    // A modal window on top, such as a message box, is pictured in preference to the active
    // window. The dialog chosen in the context plays no part.
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    if (!w || !w->isVisible()) return Wait(c, QStringLiteral("an active window to picture"));
    // Rows filled by the last input reach a grid's view only from the event loop; the picture
    // shows them, as the cashier's screen would a moment later.
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (GridWidget* grid = AsGrid(child)) grid->SyncView();
    }
    // The format is fixed as PNG, whatever extension the file name has.
    if (!w->grab().save(a.args[0], "PNG")) {
        return Fail(c, QStringLiteral("cannot write %1").arg(a.args[0]));
    }
    return Status::Done;
}

Status RunWait(const ScriptAction& a, ActionContext& c) {
    // Does not block: with 500 as its argument it answers Wait until the context's waitedMs has
    // reached 500, then Done.
    return c.waitedMs >= a.args[0].toLongLong() ? Status::Done
                                                : Wait(c, QStringLiteral("the time to pass"));
}

using K = ArgKind;
// The argument kinds stand in the order in which the functions read a.args. The functions of
// "select" and "rows" loop from index 1 to the end and so take a varying number of arguments;
// these two entries differ from the others in their first flag. Names must be unique, since
// FindAction returns the first match.
const ActionDef kActions[] = {
    {"dialog", {K::Id}, false, true, RunDialog},
    {"type", {K::Id, K::Text}, false, true, RunType},
    {"select", {K::Id, K::Text}, true, true, RunSelect},
    {"key", {K::Id, K::Key}, false, true, RunKey},
    {"click", {K::Id}, false, true, RunClick},
    {"tree", {K::Id, K::Text}, false, true, RunTree},
    {"cell", {K::Id, K::Number, K::Number}, false, true, RunCell},
    {"tick", {K::Id, K::Number, K::Bit}, false, true, RunTick},
    {"rows", {K::Id, K::Number}, true, true, RunRows},
    {"answer", {K::Button}, false, true, RunAnswer},
    {"expect", {K::Id, K::Text}, false, true, RunExpect},
    {"expect-trimmed", {K::Id, K::Text}, false, true, RunExpectTrimmed},
    {"dump", {K::Id}, false, true, RunDump},
    {"shot", {K::Text}, false, true, RunShot},
    {"wait", {K::Number}, false, false, RunWait},
};

}  // namespace

// The result points into the static table and stays valid for the whole run; the caller must not
// delete it. An unknown name gives null. Upper and lower case are distinct.
const ActionDef* FindAction(const QString& name) {
    for (const ActionDef& def : kActions) {
        if (name == QLatin1String(def.name)) return &def;
    }
    return nullptr;
}

QList<QWidget*> OpenWindows() {
    QList<QWidget*> open;
    // Qt lists hidden top-level widgets too, so the visible ones are picked out.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) open << w;
    }
    return open;
}

}  // namespace kv::host
