/*
 * Connects GridModel to a QTableView and translates between grid coordinates, where 0 means a
 * header, and Qt's sections, which count from 0. The constructor builds the model from the stored
 * state and passes model and header signals on as the widget's own. Text calls go to the model
 * after a range check, while the list of selected rows is cached and rebuilt on request once a
 * signal has marked it stale. Mouse handlers remember the pressed cell and report the click after
 * QTableView has dealt with it. The automation calls first bring the view up to date, because
 * added rows may still be unannounced.
 */
#include "grid/GridWidget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "grid/CheckDelegate.h"
#include "grid/GridModel.h"
#include "grid/KeyCodes.h"
#include "platform/text/Gbk.h"

namespace kv::grid {

namespace {

constexpr int kCellPadding = 6;  // pixels added to a width in characters (margins, grid line)
constexpr int kRowPadding = 4;   // pixels added to the font height for a row

// The model belongs to `parent` through Qt's object tree. A null header becomes an empty text.
GridModel* MakeModel(const GridState& state, QObject* parent) {
    std::vector<std::string> headers;
    std::vector<bool> check;
    for (const GridColumn& column : state.columns) {
        headers.push_back(kv::text::GbkFromUtf8(column.header ? column.header : ""));
        check.push_back(column.type == CellType::Check);
    }
    return new GridModel(std::move(headers), std::move(check), parent);
}

}  // namespace

GridWidget::GridWidget(const GridState& state, QWidget* parent)
    : QTableView(parent),
      model_(MakeModel(state, this)),
      rowHeaderWidth_(state.rowHeaderWidth),
      selection_(state.selection) {
    // Kept in characters, not pixels, so that ApplyFontMetrics can work the widths out again for a
    // new font.
    for (const GridColumn& column : state.columns) widths_.push_back(column.width);
    // Must come before the selectionModel() connections and ApplyFontMetrics below: setModel
    // installs a new selection model and creates the sections that are sized.
    setModel(model_);
    setItemDelegate(new CheckDelegate(this));
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);  // Tab leaves the grid, in the dialog's tab order
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    horizontalHeader()->setSectionsMovable(false);
    verticalHeader()->setSectionsMovable(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    if (selection_ == kv::grid::SelectionMode::MultiRow) {
        setSelectionMode(ExtendedSelection);
        setSelectionBehavior(SelectRows);
    } else {
        setSelectionMode(SingleSelection);
        setSelectionBehavior(SelectItems);
    }

    connect(model_, &GridModel::tickChanged, this, &GridWidget::checkChanged);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit cellClicked(section + 1, 0); });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit cellClicked(0, section + 1); });
    // Selection changes are not the only trigger: inserting, removing or sorting rows can change
    // the numbers of rows that stay selected.
    auto stale = [this] { selectedRowsStale_ = true; };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, stale);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(model_, &QAbstractItemModel::rowsInserted, this, stale);
    connect(model_, &QAbstractItemModel::layoutChanged, this, stale);
    connect(model_, &QAbstractItemModel::modelReset, this, stale);
    ApplyFontMetrics();
}

GridWidget::~GridWidget() = default;

// Counts stored rows, so it can exceed the model's rowCount() until pending rows are announced.
long GridWidget::RowCount() const {
    return model_->Rows();
}
long GridWidget::ColumnCount() const {
    return model_->Columns();
}
void GridWidget::SetRowCount(long rows) {
    model_->SetRows(rows);
}
bool GridWidget::IsCheckColumn(long column) const {
    return model_->IsCheck(column);
}

// Row 0 and column 0 count as inside, so code that needs a data cell must rule them out itself.
bool GridWidget::InGrid(long column, long row) const {
    return column >= 0 && column <= ColumnCount() && row >= 0 && row <= RowCount();
}

std::string GridWidget::CellText(long column, long row) const {
    if (!InGrid(column, row)) return {};
    // Column 0 is answered before the model is asked, because Header() and Text() would index in
    // front of their data.
    if (column == 0) return row == 0 ? std::string() : std::to_string(row);
    return row == 0 ? model_->Header(column) : model_->Text(column, row);
}

void GridWidget::SetCellText(long column, long row, const std::string& text) {
    if (!InGrid(column, row) || column == 0) return;
    if (row == 0)
        model_->SetHeader(column, text);
    else
        model_->SetText(column, row, text);
}

QString GridWidget::DisplayText(long column, long row) const {
    return kv::text::ToQString(CellText(column, row));
}

// The result refers to the cache, which a later call may rebuild. Copy it before changing the
// selection or the rows inside a loop over it.
const std::vector<long>& GridWidget::SelectedRows() const {
    if (!selectedRowsStale_) return selectedRows_;
    selectedRows_.clear();
    const int lastColumn = static_cast<int>(ColumnCount()) - 1;
    if (lastColumn >= 0) {
        for (const QItemSelectionRange& range : selectionModel()->selection()) {
            // Only a range from the first to the last column counts as whole rows. In a grid with
            // a single column, one selected cell therefore counts as its row.
            if (range.left() != 0 || range.right() != lastColumn) continue;
            for (int r = range.top(); r <= range.bottom(); ++r) selectedRows_.push_back(r + 1);
        }
    }
    // Ranges may overlap and come in any order.
    std::sort(selectedRows_.begin(), selectedRows_.end());
    selectedRows_.erase(std::unique(selectedRows_.begin(), selectedRows_.end()),
                        selectedRows_.end());
    selectedRowsStale_ = false;
    return selectedRows_;
}

long GridWidget::SortKeyColumn(short key) const {
    return key >= 1 && key <= kSortKeys ? sortColumn_[key - 1] : 0;
}

void GridWidget::SetSortKeyColumn(short key, long column) {
    if (key >= 1 && key <= kSortKeys) sortColumn_[key - 1] = column;
}

short GridWidget::SortKeyDirection(short key) const {
    return key >= 1 && key <= kSortKeys ? sortDirection_[key - 1] : 0;
}

void GridWidget::SetSortKeyDirection(short key, short direction) {
    if (key >= 1 && key <= kSortKeys) sortDirection_[key - 1] = direction;
}

void GridWidget::SortBlock() {
    const long rows = RowCount(), columns = ColumnCount();
    // Besides skipping pointless sorts, this keeps the upper bounds below at 1 or more, as
    // std::clamp needs a low bound not above the high one.
    if (sortOrientation_ != 0 || rows < 2 || columns < 1) return;
    const long endRow = blockEndRow_ < 0 ? currentRow_ : blockEndRow_;
    const long endColumn = blockEndColumn_ < 0 ? currentColumn_ : blockEndColumn_;
    // The block end may lie on either side of the current cell: current row 8 and end row 3 give
    // rows 3 to 8, or 3 to 5 in a grid of 5 rows. A block wholly past the end shrinks to the last
    // row, which SortRows leaves alone.
    const long firstRow = std::clamp(std::min(currentRow_, endRow), 1L, rows);
    const long lastRow = std::clamp(std::max(currentRow_, endRow), 1L, rows);
    const long firstColumn = std::clamp(std::min(currentColumn_, endColumn), 1L, columns);
    const long lastColumn = std::clamp(std::max(currentColumn_, endColumn), 1L, columns);
    std::vector<RowSortKey> keys;
    for (int k = 0; k < kSortKeys; ++k) {
        const long column = sortColumn_[k];
        // firstColumn is at least 1, so this test also skips an unset key with column 0. It also
        // meets the demand of SortRows that key columns lie inside the moved ones.
        if (column >= firstColumn && column <= lastColumn)
            keys.push_back({column, sortDirection_[k] == 2});
    }
    model_->SortRows(firstRow, lastRow, firstColumn, lastColumn, keys);
}

// The order matters: rows are announced, then laid out, then the scroll bars get their ranges.
// With an old range, a scroll to a new row would stop short.
void GridWidget::SyncView() {
    model_->ShowPendingRows();
    executeDelayedItemsLayout();
    updateGeometries();
}

// Positions and bar values are both pixels here, thanks to ScrollPerPixel. With extent 100 and the
// bar at 50, a section at 140 of size 30 ends at 170, past 150, so the bar moves to 140 + 30 - 100
// = 70. A section larger than the view is aligned to its start.
void GridWidget::ScrollSectionIntoView(QHeaderView* header, QScrollBar* bar, int extent,
                                       int section) {
    const int position = header->sectionPosition(section);
    const int size = header->sectionSize(section);
    if (position < bar->value() || size > extent)
        bar->setValue(position);
    else if (position + size > bar->value() + extent)
        bar->setValue(position + size - extent);
}

QPoint GridWidget::ClickPoint(long column, long row, QWidget** target) {
    *target = nullptr;
    const QPoint none(-1, -1);
    SyncView();
    if (!InGrid(column, row) || (column == 0 && row == 0)) return none;
    // This is -1 for column 0, and is used only on paths where the column is above 0.
    const int section = static_cast<int>(column - 1);
    if (column > 0 && isColumnHidden(section)) return none;
    QHeaderView* top = horizontalHeader();
    QHeaderView* side = verticalHeader();
    // Scrolling comes before the cell's rectangle is taken, since that rectangle depends on the
    // scroll position.
    if (column > 0) ScrollSectionIntoView(top, horizontalScrollBar(), viewport()->width(), section);
    if (row > 0)
        ScrollSectionIntoView(side, verticalScrollBar(), viewport()->height(),
                              static_cast<int>(row - 1));
    QRect cell;
    if (row == 0) {
        if (top->isHidden()) return none;
        *target = top->viewport();
        cell = QRect(top->sectionViewportPosition(section), 0, top->sectionSize(section),
                     top->height());
    } else if (column == 0) {
        if (side->isHidden()) return none;
        *target = side->viewport();
        const int r = static_cast<int>(row - 1);
        cell = QRect(0, side->sectionViewportPosition(r), side->width(), side->sectionSize(r));
    } else {
        *target = viewport();
        cell = visualRect(model_->index(static_cast<int>(row - 1), section));
    }
    // A cell wider or taller than the view is clicked in its visible part.
    return cell.intersected((*target)->rect()).center();
}

QRect GridWidget::CheckBoxRect(long column, long row) {
    if (!IsCheckColumn(column) || row < 1 || row > RowCount()) return {};
    QWidget* target = nullptr;
    // Called to scroll the cell into view and to learn through target whether it can be clicked;
    // the point itself is not used.
    ClickPoint(column, row, &target);
    if (!target) return {};
    QStyleOptionViewItem option;
    // BoxRect takes the style from option.widget and the cell from option.rect, the same inputs it
    // gets when the delegate paints.
    initViewItemOption(&option);
    option.widget = this;
    option.rect =
        visualRect(model_->index(static_cast<int>(row - 1), static_cast<int>(column - 1)));
    return CheckDelegate::BoxRect(option);
}

void GridWidget::ApplyFontMetrics() {
    const QFontMetrics metrics(font());
    const int average = metrics.averageCharWidth();
    // Lets a column of one character keep its width: with an average of 7 pixels, both the minimum
    // and that column are 13. The cap of 20 applies to wide fonts.
    horizontalHeader()->setMinimumSectionSize(std::min(average + kCellPadding, 20));
    for (std::size_t c = 0; c < widths_.size(); ++c) {
        const int section = static_cast<int>(c);
        const bool hidden = widths_[c] <= 0;
        setColumnHidden(section, hidden);
        // Ten characters at 7 pixels give 76. This also runs on a font change, so widths the user
        // has dragged go back to the stored ones.
        if (!hidden) setColumnWidth(section, widths_[c] * average + kCellPadding);
    }
    QHeaderView* side = verticalHeader();
    side->setVisible(rowHeaderWidth_ > 0);
    if (rowHeaderWidth_ > 0) side->setFixedWidth(rowHeaderWidth_ * average + kCellPadding);
    side->setMinimumSectionSize(1);
    side->setDefaultSectionSize(metrics.height() + kRowPadding);
}

void GridWidget::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) ApplyFontMetrics();
}

void GridWidget::mousePressEvent(QMouseEvent* event) {
    // Taken before the base handler runs, while the view is as the user saw it. Another button, or
    // a press outside the cells, leaves an invalid index, and the release then reports no click.
    pressed_ =
        event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    QTableView::mousePressEvent(event);
}

void GridWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a double click counts as a click of its own.
    pressed_ =
        event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    QTableView::mouseDoubleClickEvent(event);
}

void GridWidget::mouseReleaseEvent(QMouseEvent* event) {
    const bool pressed = pressed_.isValid() && event->button() == Qt::LeftButton;
    // Cleared before the base handler, so that a press counts for one release at most.
    pressed_ = QModelIndex();
    // Persistent: the release may toggle a tick whose handler changes the grid.
    const QPersistentModelIndex released = indexAt(event->position().toPoint());
    QTableView::mouseReleaseEvent(event);
    // The base handler has run the delegate's toggle by now, so checkChanged comes first. If its
    // handler removed the row, the index is invalid and no click is reported; if it sorted the
    // grid, the cell's new row is reported.
    if (pressed && released.isValid()) emit cellClicked(released.column() + 1, released.row() + 1);
}

void GridWidget::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat()) {
        const int code = VirtualKeyCode(event->key(), event->modifiers());
        if (code != 0) emit keyReleased(code, ShiftState(event->modifiers()));
    }
    // The base class gets the release whether or not a signal was raised.
    QTableView::keyReleaseEvent(event);
}

}  // namespace kv::grid
