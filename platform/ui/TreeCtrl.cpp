/*
 * Maps the calls of a system-style tree control onto a QTreeWidget, converting node texts between
 * GBK and QString on the way in and out. A handle is the QTreeWidgetItem pointer itself, so
 * nothing has to be looked up. The guarded tree_ pointer turns null when the widget is destroyed,
 * which later calls then treat as not bound.
 */
#include "platform/ui/TreeCtrl.h"

#include <QTreeWidget>

#include "platform/text/Gbk.h"

void CTreeCtrl::Attach(QTreeWidget* tree) {
    tree_ = tree;
}
QTreeWidget* CTreeCtrl::Widget() const {
    return tree_.data();
}

HTREEITEM CTreeCtrl::InsertItem(const std::string& text, HTREEITEM parent, HTREEITEM after) {
    if (!tree_) return nullptr;
    auto* item = new QTreeWidgetItem(QStringList(kv::text::ToQString(text)));
    // Qt items are not editable by default; without this flag no label edit could start.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    QTreeWidgetItem* holder = parent ? parent : tree_->invisibleRootItem();
    int index = holder->childCount();
    if (after == TVI_FIRST) {
        // TVI_FIRST and TVI_LAST are marker values, not nodes, so they are sorted out before after
        // is looked up.
        index = 0;
    } else if (after != TVI_LAST && after) {
        // With three children and after the first of them, at is 0 and the node goes in at 1. A
        // node that is not a child of holder gives -1, and the new one is appended.
        int at = holder->indexOfChild(after);
        if (at >= 0) index = at + 1;
    }
    holder->insertChild(index, item);
    return item;
}

// Clearing deletes the items, so every handle obtained earlier is dangling.
bool CTreeCtrl::DeleteAllItems() {
    if (!tree_) return false;
    tree_->clear();
    return true;
}

unsigned CTreeCtrl::GetCount() const {
    if (!tree_) return 0;
    unsigned count = 0;
    // Walks the whole tree, children of collapsed nodes included.
    for (QTreeWidgetItemIterator it(tree_.data()); *it; ++it) ++count;
    return count;
}

bool CTreeCtrl::SelectItem(HTREEITEM item) {
    if (!tree_) return false;
    if (!item) {
        // Only the selection goes; the current item stays.
        tree_->clearSelection();
        return true;
    }
    tree_->setCurrentItem(item);
    item->setSelected(true);
    return true;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    if (!tree_) return nullptr;
    QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    return tree_ && tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    return item ? item->parent() : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    if (!tree_) return nullptr;
    QTreeWidgetItem* holder = item ? item : tree_->invisibleRootItem();
    return holder->childCount() > 0 ? holder->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    if (!tree_ || !item) return nullptr;
    // A top-level item has no parent(); its siblings hang under the invisible root.
    QTreeWidgetItem* holder = item->parent() ? item->parent() : tree_->invisibleRootItem();
    int at = holder->indexOfChild(item);
    return at >= 0 && at + 1 < holder->childCount() ? holder->child(at + 1) : nullptr;
}

bool CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
    return item && item->childCount() > 0;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
    return item ? kv::text::FromQString(item->text(0)) : std::string();
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const std::string& text) {
    if (!item) return false;
    item->setText(0, kv::text::ToQString(text));
    return true;
}

bool CTreeCtrl::Expand(HTREEITEM item, unsigned code) {
    if (!tree_ || !item) return false;
    switch (code) {
        case TVE_COLLAPSE:
            item->setExpanded(false);
            break;
        case TVE_EXPAND:
            item->setExpanded(true);
            break;
        case TVE_TOGGLE:
            item->setExpanded(!item->isExpanded());
            break;
        default:
            return false;
    }
    return true;
}

void CTreeCtrl::SetFont(const QFont& font, bool redraw) {
    if (!tree_) return;
    tree_->setFont(font);
    if (redraw) tree_->viewport()->update();
}
