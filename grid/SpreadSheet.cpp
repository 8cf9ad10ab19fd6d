/*
 * Passes the program's calls on to a grid widget and the widget's signals back to the three
 * handler members. Attach ties the two together and Detach undoes it. The widget is held by a
 * QPointer, which turns null when the widget is destroyed, so the forwarding methods test it
 * before use.
 */
#include "grid/SpreadSheet.h"

#include "grid/GridWidget.h"

using kv::grid::GridWidget;

CSpreadSheet::CSpreadSheet() {
    kv::grid::RegisterGridControl();
}

// The connected lambdas hold this, and the widget may outlive the wrapper, so the connections have
// to be cut here.
CSpreadSheet::~CSpreadSheet() {
    Detach();
}

// Disconnects by stored handle, so other listeners on the same widget keep their connections.
void CSpreadSheet::Detach() {
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    widget_ = nullptr;
}

// Detaching first keeps a second Attach to the same widget from raising each event twice. The
// widget is also the context object of the connections, so they end with it.
void CSpreadSheet::Attach(GridWidget* widget) {
    Detach();
    widget_ = widget;
    if (!widget) return;
    // Each handler is copied before the call, so that a handler may replace itself.
    connections_.push_back(
        QObject::connect(widget, &GridWidget::cellClicked, widget, [this](long column, long row) {
            if (auto handler = CellClick) handler(column, row);
        }));
    connections_.push_back(QObject::connect(
        widget, &GridWidget::checkChanged, widget, [this](long column, long row, bool ticked) {
            if (auto handler = CheckClick) handler(column, row, static_cast<short>(ticked ? 1 : 0));
        }));
    connections_.push_back(
        QObject::connect(widget, &GridWidget::keyReleased, widget, [this](int code, int shift) {
            // KeyUp takes the code by reference and needs a variable to bind to; this local one is
            // dropped after the call.
            short keyCode = static_cast<short>(code);
            if (auto handler = KeyUp) handler(keyCode, static_cast<short>(shift));
        }));
}

GridWidget* CSpreadSheet::Widget() const {
    return widget_.data();
}

long CSpreadSheet::GetRowCount() const {
    return widget_ ? widget_->RowCount() : 0;
}

void CSpreadSheet::SetRowCount(long rows) {
    if (widget_) widget_->SetRowCount(rows);
}

long CSpreadSheet::GetColumnCount() const {
    return widget_ ? widget_->ColumnCount() : 0;
}

void CSpreadSheet::SetCurrentColumn(long column) {
    if (widget_) widget_->SetCurrentColumn(column);
}

void CSpreadSheet::SetCurrentRow(long row) {
    if (widget_) widget_->SetCurrentRow(row);
}

long CSpreadSheet::GetCurrentColumn() const {
    return widget_ ? widget_->CurrentColumn() : 0;
}

long CSpreadSheet::GetCurrentRow() const {
    return widget_ ? widget_->CurrentRow() : 0;
}

std::string CSpreadSheet::GetCellText() const {
    return widget_ ? widget_->CellText(widget_->CurrentColumn(), widget_->CurrentRow())
                   : std::string();
}

void CSpreadSheet::SetCellText(const std::string& text) {
    if (widget_) widget_->SetCellText(widget_->CurrentColumn(), widget_->CurrentRow(), text);
}

long CSpreadSheet::GetSelectedRowCount() const {
    return widget_ ? static_cast<long>(widget_->SelectedRows().size()) : 0;
}

// Relies on SelectedRows being in ascending order. With rows 2, 5 and 9 selected, 0 gives 2, 5
// gives 9 and 9 gives 0; a row that is not selected works too, so 3 gives 5. Because rows count
// from 1, 0 is free to mean both the start and the end of the walk.
long CSpreadSheet::GetNextSelectedRow(long after) const {
    if (!widget_) return 0;
    const std::vector<long>& rows = widget_->SelectedRows();
    auto next = std::upper_bound(rows.begin(), rows.end(), after);
    return next == rows.end() ? 0 : *next;
}

void CSpreadSheet::SetBlockEndColumn(long column) {
    if (widget_) widget_->SetBlockEndColumn(column);
}

void CSpreadSheet::SetBlockEndRow(long row) {
    if (widget_) widget_->SetBlockEndRow(row);
}

void CSpreadSheet::SetSortOrientation(short orientation) {
    if (widget_) widget_->SetSortOrientation(orientation);
}

long CSpreadSheet::GetSortKeyColumn(short key) const {
    return widget_ ? widget_->SortKeyColumn(key) : 0;
}

void CSpreadSheet::SetSortKeyColumn(short key, long column) {
    if (widget_) widget_->SetSortKeyColumn(key, column);
}

// Without a widget this is 0, which differs from the starting direction 1.
short CSpreadSheet::GetSortKeyDirection(short key) const {
    return widget_ ? widget_->SortKeyDirection(key) : 0;
}

void CSpreadSheet::SetSortKeyDirection(short key, short direction) {
    if (widget_) widget_->SetSortKeyDirection(key, direction);
}

void CSpreadSheet::RunAction(short action) {
    constexpr short kSortBlock = 25;
    if (widget_ && action == kSortBlock) widget_->SortBlock();
}
