// The stored initial state of a grid control, kept with the dialog template that holds it:
// columns with headers, widths and cell types, and the selection mode.
#pragma once

#include <vector>

namespace kv::grid {

enum class CellType { Text, Check };
enum class SelectionMode { Cell, MultiRow };

struct GridColumn {
    const char* header;  // UTF-8 (source literal); shown in row 0
    int width;           // in characters of the grid font; 0 hides the column
    CellType type = CellType::Text;
};

struct GridState {
    std::vector<GridColumn> columns;  // columns 1..n; column 0 is the row header
    SelectionMode selection = SelectionMode::Cell;
    int rowHeaderWidth = 4;  // characters; 0 hides the row-header column
};

}  // namespace kv::grid
