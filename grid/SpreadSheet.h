// CSpreadSheet: the spreadsheet grid control of the merge dialog, over a grid widget of ours
// (Qt model/view; no widget or item object per cell).
//
// Rows and columns count from 1; row 0 is the header row and column 0 the row-header column.
// Cell text is read and written at the current cell (SetCurrentColumn, SetCurrentRow). A
// check-box cell reads "1" when ticked and "0" when not; SetCellText("1"/"0") ticks/clears it.
// Texts are GBK, as everywhere in the module.
//
// Sorting (SetSortOrientation(0), keys 1 and 2, RunAction(25)) reorders the whole rows of the
// block from the current cell to (BlockEndColumn, BlockEndRow); every cell of a row moves with
// it, ticks and hidden columns included. Comparison per key column: two numbers as numbers,
// two dates "%m/%d/%Y" as dates, two texts by their GBK bytes, and between kinds
// blank < number < date < text (grid/SortKey.h); equal keys keep their order.
//
// Events (std::function members, called on the GUI thread):
//   CellClick(column, row)             a click on a cell; row 0 for a header click
//   CheckClick(column, row, buttonDown) a tick box changed, by the user or by SetCellText
//   KeyUp(keyCode, shift)              a key released while the grid has the focus
//                                      (keyCode 32 for the space bar)
//
//   CheckClick's buttonDown is 1 when the box became ticked and 0 when it became clear. A
//   SetCellText that writes the value a tick cell already has raises nothing. A click on a
//   tick cell raises CheckClick, then CellClick.
//   KeyUp's keyCode is a Windows virtual-key code (letters upper-case ASCII) and shift is
//   1 Shift | 2 Ctrl | 4 Alt; a handler's change to keyCode has no effect.
//
// The current cell starts at (1, 1) and only the program moves it; reading outside the grid
// gives "" and writing there does nothing; row 0 reads and writes the column headers, column 0
// reads the row number. Both sort keys start with column 0 (no key) and direction 1. Until the
// block end is set the block is the current cell alone. GridWidget.h has the details.
//
// Filling one row at a time (SetRowCount(k), then SetCellText per cell) does not repaint per
// row; the view repaints once when control returns to the event loop.
//
// Without a widget (before Attach, or after the widget was destroyed) reads give 0 or "" and
// writes do nothing. The wrapper does not own the widget; the widget's parent window does.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grid/GridState.h"

class CDataExchange;

namespace kv::grid {
class GridWidget;
// Makes the dialog framework create grid controls as GridWidgets (kv::ui::ControlFactory).
void RegisterGridControl();
}  // namespace kv::grid

class CSpreadSheet {
  public:
    // Registers the grid's control factory with the dialog framework: a dialog whose template
    // holds grid controls binds them to CSpreadSheet members, made before its window.
    CSpreadSheet();
    ~CSpreadSheet();
    CSpreadSheet(const CSpreadSheet&) = delete;
    CSpreadSheet& operator=(const CSpreadSheet&) = delete;
    // Binds to a grid widget created from a dialog template (data exchange of the dialog);
    // the events of that widget call the handlers below from then on. Attaching again (or to
    // null) releases the previous widget's events.
    void Attach(kv::grid::GridWidget* widget);
    kv::grid::GridWidget* Widget() const;

    long GetRowCount() const;
    void SetRowCount(long rows);
    long GetColumnCount() const;
    void SetCurrentColumn(long column);
    void SetCurrentRow(long row);
    long GetCurrentColumn() const;
    long GetCurrentRow() const;
    std::string GetCellText() const;
    void SetCellText(const std::string& text);

    long GetSelectedRowCount() const;
    // 0 gives the first selected row, a row the next one after it; 0 when there is none.
    long GetNextSelectedRow(long after) const;

    void SetBlockEndColumn(long column);
    void SetBlockEndRow(long row);
    void SetSortOrientation(short orientation);
    long GetSortKeyColumn(short key) const;
    void SetSortKeyColumn(short key, long column);
    short GetSortKeyDirection(short key) const;
    void SetSortKeyDirection(short key, short direction);
    // 25 sorts the block by the keys; other actions do nothing.
    void RunAction(short action);

    std::function<void(long column, long row)> CellClick;
    std::function<void(long column, long row, short buttonDown)> CheckClick;
    std::function<void(short& keyCode, short shift)> KeyUp;

  private:
    void Detach();

    QPointer<kv::grid::GridWidget> widget_;
    std::vector<QMetaObject::Connection> connections_;
};

// Binds the wrapper to grid control id for this modal run (CSpreadSheet::Attach); binding again
// is harmless. Throws std::logic_error when the control is no grid.
void DDX_Control(CDataExchange* dx, int id, CSpreadSheet& control);
