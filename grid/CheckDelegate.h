// Draws and toggles the tick boxes of the grid's check-box cells. The box sits in the middle
// of its cell; a left click anywhere in the cell (its release, and each click of a double
// click) or the space bar on the current cell toggles it through the model (CheckStateRole).
// Other cells are drawn by QStyledItemDelegate.
#pragma once

#include <QStyledItemDelegate>

namespace kv::grid {

class CheckDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tick box inside a cell drawn with `option` (option.rect is the cell).
    static QRect BoxRect(const QStyleOptionViewItem& option);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace kv::grid
