/*
 * Stores the grid's text in one vector and serves it to the views through the Qt model calls. Two
 * counts steer it: rows_ is what is stored, shown_ what the views have been told, and shown_ stays
 * at or below rows_. Growing raises rows_ and queues ShowPendingRows; shrinking and sorting tell
 * the views at once where announced rows are touched. Program writes and the delegate's setData
 * meet in SetText, which stores, notifies the views and then raises tickChanged. Text, Cell and
 * Header do no range checks, so their callers must.
 */
#include "grid/GridModel.h"

#include <algorithm>
#include <numeric>

#include "grid/SortKey.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"

namespace kv::grid {

namespace {

// Most cells (amounts, dates, codes) are ASCII: those skip the GBK conversion.
QString ToDisplay(const std::string& gbk) {
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass the
    // test as ASCII.
    bool ascii = std::all_of(gbk.begin(), gbk.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    return kv::text::ToQString(gbk);
}

// A tick cell holds one of these two texts, so comparing with kTicked is enough to read its state.
const char* const kTicked = "1";
const char* const kUnticked = "0";

}  // namespace

GridModel::GridModel(std::vector<std::string> headers, std::vector<bool> check, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), check_(std::move(check)) {
    // Later code indexes check_ by column, so it must be as long as headers_: missing flags become
    // false, surplus ones are dropped.
    check_.resize(headers_.size(), false);
}

// Column 0 and columns past the last give false, so this may be asked before any range check.
bool GridModel::IsCheck(long column) const {
    return column >= 1 && column <= Columns() && check_[column - 1];
}

// With 3 columns, cell (2, 2) lies at (2 - 1) * 3 + (2 - 1) = 4.
std::string& GridModel::Cell(long column, long row) {
    return cells_[static_cast<std::size_t>((row - 1) * Columns() + (column - 1))];
}

// The reference points into cells_, so it may dangle after SetRows; copy the text if rows can
// change meanwhile.
const std::string& GridModel::Text(long column, long row) const {
    return cells_[static_cast<std::size_t>((row - 1) * Columns() + (column - 1))];
}

const std::string& GridModel::Header(long column) const {
    return headers_[column - 1];
}

void GridModel::SetHeader(long column, std::string text) {
    if (headers_[column - 1] == text) return;
    headers_[column - 1] = std::move(text);
    emit headerDataChanged(Qt::Horizontal, static_cast<int>(column - 1),
                           static_cast<int>(column - 1));
}

void GridModel::SetRows(long rows) {
    rows = std::max(rows, 0L);
    if (rows == rows_) return;
    const auto width = static_cast<std::size_t>(Columns());
    if (rows > rows_) {
        // resize() grows the capacity geometrically, so adding one row at a time is amortised.
        cells_.resize(static_cast<std::size_t>(rows) * width);
        // Cell() can be used before rows_ is raised, because it depends on the column count and
        // the already enlarged vector.
        for (long r = rows_ + 1; r <= rows; ++r)
            for (long c = 1; c <= Columns(); ++c)
                if (check_[c - 1]) Cell(c, r) = kUnticked;
        rows_ = rows;
        SchedulePendingRows();
        return;
    }
    // Announced rows go, so the views must be told. With 12 stored, 10 shown and 7 wanted, the
    // removal covers model rows 7 to 9; the two pending rows vanish unannounced.
    if (rows < shown_) {
        beginRemoveRows({}, static_cast<int>(rows), static_cast<int>(shown_ - 1));
        cells_.resize(static_cast<std::size_t>(rows) * width);
        rows_ = shown_ = rows;
        endRemoveRows();
    } else {
        // Only pending rows are cut, for example from 12 to 11 with 10 shown, so the views need no
        // signal.
        cells_.resize(static_cast<std::size_t>(rows) * width);
        rows_ = rows;
    }
}

bool GridModel::SetText(long column, long row, const std::string& text) {
    const bool check = IsCheck(column);
    std::string& cell = Cell(column, row);
    if (check) {
        // The text is normalised before it is compared, so writing " 1 " to a ticked cell is no
        // change and raises nothing.
        const char* value = kv::text::Trim(text) == kTicked ? kTicked : kUnticked;
        if (cell == value) return false;
        cell = value;
    } else {
        if (cell == text) return false;
        cell = text;
    }
    // A pending row has no index the views know; its text is read once the row is announced.
    if (row <= shown_) {
        QModelIndex at = index(static_cast<int>(row - 1), static_cast<int>(column - 1));
        emit dataChanged(at, at, {check ? Qt::CheckStateRole : Qt::DisplayRole});
    }
    // Raised last, because a handler may resize the grid and leave the reference `cell` dangling;
    // its value is read before the handlers run.
    if (check) emit tickChanged(column, row, cell == kTicked);
    return true;
}

void GridModel::SortRows(long first, long last, long firstColumn, long lastColumn,
                         const std::vector<RowSortKey>& keys) {
    // The sort makes indexes for the rows it moves, so they must be announced first.
    ShowPendingRows();
    const long n = last - first + 1;
    if (n < 2 || keys.empty()) return;

    // Classify each key cell once; the comparisons then only look up.
    const std::size_t nkeys = keys.size();
    std::vector<CellKey> classes(static_cast<std::size_t>(n) * nkeys);
    for (long i = 0; i < n; ++i)
        for (std::size_t k = 0; k < nkeys; ++k)
            classes[i * nkeys + k] = ClassifyCell(Text(keys[k].column, first + i));

    std::vector<long> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0L);
    // A later key counts only when the earlier ones tie. Descending flips the sign of each
    // comparison instead of reversing the result, so tied rows keep their order there too.
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
        for (std::size_t k = 0; k < nkeys; ++k) {
            int c = CompareCells(Text(keys[k].column, first + a), classes[a * nkeys + k],
                                 Text(keys[k].column, first + b), classes[b * nkeys + k]);
            if (c != 0) return keys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
    bool unchanged = true;
    for (long i = 0; i < n && unchanged; ++i) unchanged = order[i] == i;
    if (unchanged) return;

    // Must come before any cell moves and before the persistent indexes are listed, since
    // receivers may create some in response.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const long width = lastColumn - firstColumn + 1;
    // The rows pass through a buffer, as writing in place would overwrite rows still to be read.
    std::vector<std::string> moved(static_cast<std::size_t>(n * width));
    for (long i = 0; i < n; ++i)
        for (long c = 0; c < width; ++c)
            moved[i * width + c] = std::move(Cell(firstColumn + c, first + order[i]));
    for (long i = 0; i < n; ++i)
        for (long c = 0; c < width; ++c)
            Cell(firstColumn + c, first + i) = std::move(moved[i * width + c]);

    // order gives the old row for each new place; the indexes need the inverse. order {2, 0, 1}
    // gives newPlace {1, 2, 0}: the first row is now second.
    std::vector<long> newPlace(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) newPlace[order[i]] = i;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& p : from) {
        const long row = p.row() + 1, column = p.column() + 1;
        if (row >= first && row <= last && column >= firstColumn && column <= lastColumn)
            to.append(index(static_cast<int>(first - 1 + newPlace[row - first]), p.column()));
        else
            to.append(p);
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void GridModel::SchedulePendingRows() {
    // A run of SetRows calls posts a single announcement, unless the rows are shown in between.
    if (pendingQueued_) return;
    pendingQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { ShowPendingRows(); }, Qt::QueuedConnection);
}

void GridModel::ShowPendingRows() {
    // Cleared even when nothing is pending, so the next growth can queue again. After a direct
    // call the queued one still arrives and returns early if nothing was added.
    pendingQueued_ = false;
    if (rows_ <= shown_) return;
    beginInsertRows({}, static_cast<int>(shown_), static_cast<int>(rows_ - 1));
    // rowCount() reads shown_, so it must change between the begin and end calls.
    shown_ = rows_;
    endInsertRows();
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Columns());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    // The check runs against rowCount(), so pending rows are refused and Text() stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const long column = index.column() + 1, row = index.row() + 1;
    if (IsCheck(column)) {
        // With no DisplayRole value, the stored "1" or "0" is not drawn as text.
        if (role != Qt::CheckStateRole) return {};
        return static_cast<int>(Text(column, row) == kTicked ? Qt::Checked : Qt::Unchecked);
    }
    if (role == Qt::DisplayRole) return ToDisplay(Text(column, row));
    return {};
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const long column = index.column() + 1;
    if (role != Qt::CheckStateRole || !IsCheck(column)) return false;
    // True is returned even if the value was already there: it means the write was accepted, not
    // that the cell changed.
    SetText(column, index.row() + 1, value.toInt() == Qt::Checked ? kTicked : kUnticked);
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (IsCheck(index.column() + 1)) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) return {};
    if (orientation == Qt::Vertical) return QString::number(section + 1);
    if (section >= Columns()) return {};
    return ToDisplay(headers_[section]);
}

}  // namespace kv::grid
