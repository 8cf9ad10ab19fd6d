/*
 * Draws a tick cell in two passes, panel then box, and turns clicks and keys on it into a
 * CheckStateRole write to the model. Both entry points ask IsCheckCell first and leave other cells
 * to QStyledItemDelegate. No tick state is kept here: painting and toggling each read it from the
 * index, so a toggle shows once the model reports the change. BoxRect is static so that code
 * outside can get the same box that is painted.
 */
#include "grid/CheckDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kv::grid {

namespace {

// Both flags are required: a checkable but disabled cell goes to the base class.
bool IsCheckCell(const QModelIndex& index) {
    return index.isValid() && (index.flags() & Qt::ItemIsUserCheckable) &&
           (index.flags() & Qt::ItemIsEnabled);
}

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

}  // namespace

QRect CheckDelegate::BoxRect(const QStyleOptionViewItem& option) {
    QStyle* style = StyleOf(option);
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    QRect box(0, 0, w, h);
    box.moveCenter(option.rect.center());
    return box;
}

void CheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (!IsCheckCell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle* style = StyleOf(cell);
    // The cell's background, selection and focus frame, without the style's own box and text.
    QStyleOptionViewItem panel = cell;
    panel.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    panel.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, cell.widget);

    QStyleOptionViewItem box = cell;
    box.rect = BoxRect(cell);
    // On and Off exclude each other, so both are cleared before one is set. The focus frame was
    // drawn with the panel.
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off);
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    box.state |= ticked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, cell.widget);
}

bool CheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!IsCheckCell(index)) return QStyledItemDelegate::editorEvent(event, model, option, index);
    switch (event->type()) {
        // A press falls to the default branch, so the toggle waits for the release.
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton ||
                !option.rect.contains(mouse->position().toPoint()))
                return false;
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            break;
        }
        default:
            return false;
    }
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // The model may raise its tick signal before this returns, and a handler may change the grid,
    // so index is not used afterwards.
    return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace kv::grid
