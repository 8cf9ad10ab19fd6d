// Grid binding, apart from the other exchanges so that the framework builds before the grid.
#include <stdexcept>
#include <string>

#include "grid/GridWidget.h"
#include "grid/SpreadSheet.h"
#include "platform/ui/DataExchange.h"

void DDX_Control(CDataExchange* dx, int id, CSpreadSheet& control) {
    auto* grid = dynamic_cast<kv::grid::GridWidget*>(dx->PrepareCtrl(id));
    if (!grid)
        throw std::logic_error("data exchange: control " + std::to_string(id) + " is no grid");
    control.Attach(grid);
}
