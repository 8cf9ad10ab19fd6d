// The grid widget behind CSpreadSheet: a QTableView over GridModel (one GBK text per cell),
// set up from a dialog template's stored GridState.
//
// Layout: the horizontal header is row 0 (the columns' headers), the vertical header is
// column 0 (row numbers, rowHeaderWidth characters wide; hidden when 0). Column widths are in
// average characters of the widget's font and follow font changes; a column of width 0 is
// hidden and keeps its data. Cells are not edited in place. Check-box columns show a tick box
// in the middle of the cell; a click in the cell or the space bar on the current cell toggles
// it.
//
// Selection: SelectionMode::Cell selects one cell; SelectionMode::MultiRow selects whole rows,
// several at once with the usual gestures (a click selects one row, Ctrl+click adds or removes
// a row, Shift+click extends, the row header selects its row, space adds the current row).
//
// The control state that CSpreadSheet addresses lives here too, so every wrapper bound to one
// widget sees the same: the current cell, the block end, the sort orientation and the two sort
// keys. The current cell is where the program reads and writes; only the program moves it
// (the user's clicks and arrow keys move the view's focus cell, not this one), so an event
// handler finds it where the program left it.
// Initially the current cell is (1, 1), the block end is unset (the block is the current cell
// alone), the orientation is 0 and both keys have column 0 (no key) and direction 1.
//
// Signals (the events of CSpreadSheet):
//   cellClicked(column, row)      a left click: the button went down and came up on data
//                                 cells (the cell where it came up is reported, so a drag that
//                                 selected rows reports too), or a click on a header section:
//                                 row 0 for a column header, column 0 for a row header. On a
//                                 tick cell it follows the checkChanged of the toggle.
//   checkChanged(column, row, ticked)  a tick cell's value changed: by the user, or by
//                                 SetCellText writing a different value (writing the value
//                                 a cell already has raises nothing).
//   keyReleased(keyCode, shift)   a key released while the grid has the focus (KeyCodes.h);
//                                 auto-repeat releases and keys without a code raise nothing.
#pragma once

#include <QPersistentModelIndex>
#include <QTableView>
#include <string>
#include <vector>

#include "grid/GridState.h"

namespace kv::grid {

class GridModel;

class GridWidget : public QTableView {
    Q_OBJECT
  public:
    explicit GridWidget(const GridState& state, QWidget* parent = nullptr);
    ~GridWidget() override;

    // --- contents, in grid coordinates -----------------------------------------------------
    long RowCount() const;
    long ColumnCount() const;
    // Negative counts as 0. New rows are empty, their ticks "0"; shrinking drops the last rows.
    void SetRowCount(long rows);
    bool IsCheckColumn(long column) const;
    // GBK. Row 0 gives the header text, column 0 the row number; a tick cell gives "1" or "0";
    // outside the grid "".
    std::string CellText(long column, long row) const;
    // GBK. Row 0 (column >= 1) replaces a header. Column 0 and cells outside the grid are
    // left alone. A tick cell is ticked by "1" and cleared by anything else.
    void SetCellText(long column, long row, const std::string& text);
    // CellText as Unicode, for display checks and automation dumps.
    QString DisplayText(long column, long row) const;
    // Rows selected as whole rows, ascending.
    const std::vector<long>& SelectedRows() const;
    kv::grid::SelectionMode Selection() const { return selection_; }

    // --- control state (see above) ----------------------------------------------------------
    long CurrentColumn() const { return currentColumn_; }
    long CurrentRow() const { return currentRow_; }
    void SetCurrentColumn(long column) { currentColumn_ = column; }
    void SetCurrentRow(long row) { currentRow_ = row; }
    void SetBlockEndColumn(long column) { blockEndColumn_ = column; }
    void SetBlockEndRow(long row) { blockEndRow_ = row; }
    short SortOrientation() const { return sortOrientation_; }
    void SetSortOrientation(short orientation) { sortOrientation_ = orientation; }
    static constexpr short kSortKeys = 2;
    // key is 1 or 2; another key reads column 0 / direction 0, and is not stored.
    long SortKeyColumn(short key) const;
    void SetSortKeyColumn(short key, long column);
    short SortKeyDirection(short key) const;
    void SetSortKeyDirection(short key, short direction);
    // Sorts the block's rows (orientation 0 only; another orientation does nothing). The block
    // spans the current cell and the block end, clipped to rows 1..RowCount() and columns
    // 1..ColumnCount() (row 0 and column 0 never move). Keys: 1 first, 2 second; a key with
    // column 0 or a column outside the block's columns is skipped; direction 2 is descending,
    // any other ascending. Equal keys keep their order.
    void SortBlock();

    // --- automation -------------------------------------------------------------------------
    // Brings the views up to date with the model (rows added since the last event-loop turn,
    // delayed layout), as the event loop would.
    void SyncView();
    // Where a real mouse click hits cell (column, row): scrolls the cell into view, sets
    // *target to the widget to send the click to (viewport() for a data cell,
    // horizontalHeader()->viewport() for row 0, verticalHeader()->viewport() for column 0;
    // a header widget itself ignores mouse events) and returns the point in
    // that widget's coordinates (the cell's centre, which is also its tick box's centre).
    // *target is null, and the point (-1, -1), for a cell that cannot be clicked: outside the
    // grid, hidden, the corner (0, 0), or a hidden row header.
    // REQUIRES: the widget is shown (its geometry is laid out).
    // For automation: a tick is set by one click at this point when DisplayText differs; rows of
    // a MultiRow grid are selected by a plain click on the first and Ctrl+clicks on the others
    // (a Ctrl+click on a selected row deselects it), each click raising cellClicked.
    QPoint ClickPoint(long column, long row, QWidget** target);
    // The tick box of a data cell in viewport() coordinates, scrolled into view; empty for a
    // cell that is not a visible tick cell.
    QRect CheckBoxRect(long column, long row);

  signals:
    void cellClicked(long column, long row);
    void checkChanged(long column, long row, bool ticked);
    void keyReleased(int keyCode, int shift);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Spreadsheet cells are not found by typing: letters must not move the selection.
    void keyboardSearch(const QString&) override {}

  private:
    bool InGrid(long column, long row) const;
    void ApplyFontMetrics();
    // Scrolls (per pixel) so that the section lies in view, as far as it fits.
    static void ScrollSectionIntoView(QHeaderView* header, QScrollBar* bar, int extent,
                                      int section);

    GridModel* model_;
    std::vector<int> widths_;  // characters, per column
    int rowHeaderWidth_;
    kv::grid::SelectionMode selection_;  // not QAbstractItemView::SelectionMode

    long currentColumn_ = 1, currentRow_ = 1;
    long blockEndColumn_ = -1, blockEndRow_ = -1;  // -1: the current cell's
    short sortOrientation_ = 0;
    long sortColumn_[kSortKeys] = {0, 0};
    short sortDirection_[kSortKeys] = {1, 1};

    QPersistentModelIndex pressed_;  // the data cell a left press went down on
    mutable std::vector<long> selectedRows_;
    mutable bool selectedRowsStale_ = true;
};

}  // namespace kv::grid
