// CTreeCtrl: the tree view wrapper the dialogs hold as a member, bound to its control by
// DDX_Control for one modal run. Node texts are GBK. An HTREEITEM is valid while the node
// and the window exist. Calls on a wrapper that is not bound do nothing and return nullptr,
// false or an empty text.
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>

class QFont;
class QTreeWidget;
class QTreeWidgetItem;

using HTREEITEM = QTreeWidgetItem*;

// Insertion places and parents, as the system's tree control names them.
inline const HTREEITEM TVI_ROOT = nullptr;
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(~std::uintptr_t{0xFFFE});
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(~std::uintptr_t{0xFFFD});

// Expand codes.
constexpr unsigned TVE_COLLAPSE = 0x0001;
constexpr unsigned TVE_EXPAND = 0x0002;
constexpr unsigned TVE_TOGGLE = 0x0003;

class CTreeCtrl {
  public:
    void Attach(QTreeWidget* tree);
    QTreeWidget* Widget() const;

    // A new node with text under parent (TVI_ROOT: top level), after the node `after`
    // (TVI_FIRST, TVI_LAST or a child of parent). nullptr when not bound.
    HTREEITEM InsertItem(const std::string& text, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    bool DeleteAllItems();
    unsigned GetCount() const;

    // Makes item the selected (and current) node; raises the selection-change notification.
    // nullptr clears the selection.
    bool SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetRootItem() const;  // the first top-level node
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    bool ItemHasChildren(HTREEITEM item) const;

    std::string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const std::string& text);
    bool Expand(HTREEITEM item, unsigned code);

    void SetFont(const QFont& font, bool redraw = true);

  private:
    QPointer<QTreeWidget> tree_;
};
