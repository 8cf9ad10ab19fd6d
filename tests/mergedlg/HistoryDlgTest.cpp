// The combine history dialog through its real widgets on the offscreen platform: what the
// cashier can read of it at its own size.
#include "dialogs/HistoryDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <memory>
#include <string>

#include "dialogs/HistoryTemplate.h"
#include "grid/GridWidget.h"
#include "module/ModuleState.h"
#include "platform/ui/Resource.h"
#include "tests/mergedlg/DialogDriver.h"
#include "tests/mergedlg/DlgHotel.h"
#include "tests/support/ModalDriver.h"

using namespace kv::dialogs;
using namespace kv::hotel;
using namespace mergedlgtest;
using kv::grid::GridWidget;

namespace {

constexpr int32_t kCompany = 8001;

class HistoryDlgTest : public DlgHotelTest {
  protected:
    HistoryDlgTest() { TargetCompany(kCompany); }
};

// Every column of both grids lies inside the grid's viewport, with room left for a vertical
// scroll bar (a long list shows one): the cashier reads every column without scrolling sideways.
TEST_F(HistoryDlgTest, EveryColumnOfBothGridsIsVisibleAtTheDialogsSize) {
    CHistoryDlg dlg;
    kvtest::RunModal(dlg, [&](QWidget* w) {
        for (int id : {IDC_COMBINE_GRID, IDC_COMBINE_POSTINGS}) {
            GridWidget* grid = Grid(w, id);
            ASSERT_NE(grid, nullptr) << id;
            const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            const int room =
                grid->width() - 2 * grid->frameWidth() -
                (grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0) -
                scrollBar;
            int columns = 0;
            for (int c = 0; c < grid->horizontalHeader()->count(); ++c)
                columns += grid->columnWidth(c);
            EXPECT_LE(columns, room) << "grid " << id;
        }
        Button(w, IDCANCEL)->click();
    });
}

}  // namespace
