// The grid's table model: every cell's text as one GBK std::string in a flat vector, row after
// row, and nothing else per cell. Grid coordinates (rows and columns from 1) are used by the
// members below; the Qt model's row r, column c is grid row r+1, column c+1. Headers are kept
// here too (GBK), row numbers are made on request.
//
// Rows added by SetRows are stored at once but announced to the views later, in one batch
// (ShowPendingRows, queued to the event loop, or called by whoever needs the views up to date),
// so a fill that grows the grid one row at a time costs no view work per row. rowCount() is
// always the number of rows announced so far.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace kv::grid {

struct RowSortKey {
    long column;  // grid column
    bool descending;
};

class GridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // headers: one GBK text per column; check: which columns hold tick boxes.
    GridModel(std::vector<std::string> headers, std::vector<bool> check, QObject* parent);

    long Rows() const { return rows_; }
    long Columns() const { return static_cast<long>(headers_.size()); }
    bool IsCheck(long column) const;

    // New rows are empty; their tick cells read "0". Shrinking drops the last rows.
    void SetRows(long rows);
    // REQUIRES: 1 <= column <= Columns(), 1 <= row <= Rows().
    const std::string& Text(long column, long row) const;
    // A tick cell stores "1" for "1" (blanks around it ignored) and "0" for anything else.
    // Raises tickChanged when a tick cell's value changes. Returns whether the cell changed.
    bool SetText(long column, long row, const std::string& text);
    // REQUIRES: 1 <= column <= Columns().
    const std::string& Header(long column) const;
    void SetHeader(long column, std::string text);

    // Stable sort of rows first..last (grid rows) by the keys, moving the cells of columns
    // firstColumn..lastColumn; persistent indexes (selection, current cell) follow their cells.
    // REQUIRES: the ranges lie inside the grid; every key column inside firstColumn..lastColumn.
    void SortRows(long first, long last, long firstColumn, long lastColumn,
                  const std::vector<RowSortKey>& keys);

    // Announces every stored row not yet announced, in one insertion.
    void ShowPendingRows();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    void tickChanged(long column, long row, bool ticked);

  private:
    std::string& Cell(long column, long row);
    void SchedulePendingRows();

    std::vector<std::string> headers_;
    std::vector<bool> check_;
    std::vector<std::string> cells_;  // rows_ * Columns(), row-major
    long rows_ = 0;                   // rows stored
    long shown_ = 0;                  // rows announced to the views (rowCount())
    bool pendingQueued_ = false;
};

}  // namespace kv::grid
