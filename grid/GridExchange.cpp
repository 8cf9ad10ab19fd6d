// The grid's ties to the dialog framework: its control factory and its data exchange.
#include <stdexcept>
#include <string>

#include "grid/GridWidget.h"
#include "grid/SpreadSheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"

namespace kv::grid {

namespace {

QWidget* MakeGrid(const kv::ui::ControlTemplate& c, QWidget* parent) {
    static const GridState kEmpty{};
    return new GridWidget(c.grid ? *c.grid : kEmpty, parent);
}

}  // namespace

void RegisterGridControl() {
    kv::ui::RegisterControlFactory(kv::ui::ControlKind::Grid, &MakeGrid);
}

}  // namespace kv::grid

void DDX_Control(CDataExchange* dx, int id, CSpreadSheet& control) {
    auto* grid = dynamic_cast<kv::grid::GridWidget*>(dx->PrepareCtrl(id));
    if (!grid)
        throw std::logic_error("data exchange: control " + std::to_string(id) + " is no grid");
    control.Attach(grid);
}
