// Grids for the tests: real GridWidgets shown on the offscreen platform, wrapped in
// CSpreadSheet, with every event recorded in order, and real mouse clicks at the cells.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "grid/GridState.h"
#include "grid/GridWidget.h"
#include "grid/SpreadSheet.h"
#include "platform/text/Gbk.h"

namespace gridtest {

using kv::grid::CellType;
using kv::grid::GridState;
using kv::grid::GridWidget;
using kv::grid::SelectionMode;

// Like the merge dialog's posting grid, short: a tick column, texts, and a hidden index.
inline const GridState& PostingState() {
    static const GridState state{
        {{"选择", 4, CellType::Check},
         {"房号", 6},
         {"金额", 10},
         {"日期", 10},
         {"备注", 10},
         {"下标", 0}},
        SelectionMode::Cell,
    };
    return state;
}

// Like the group grid: several whole rows selected at once; a hidden column is part of a row.
inline const GridState& GroupState() {
    static const GridState state{{{"代码", 5}, {"描述", 10}, {"序号", 0}}, SelectionMode::MultiRow};
    return state;
}

class GridTest : public ::testing::Test {
  protected:
    void Make(const GridState& state, QSize size = {420, 260}) {
        widget = std::make_unique<GridWidget>(state);
        widget->resize(size);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        grid.Attach(widget.get());
        grid.CellClick = [this](long c, long r) { Log("click " + Cell(c, r)); };
        grid.CheckClick = [this](long c, long r, short down) {
            Log("check " + Cell(c, r) + " " + std::to_string(down));
        };
        grid.KeyUp = [this](short& code, short shift) {
            Log("key " + std::to_string(code) + " " + std::to_string(shift));
        };
    }

    // Fills rows the way the dialogs do: SetRowCount(k), SetCurrentRow(k), then each column.
    void Fill(const std::vector<std::vector<std::string>>& rows) {
        grid.SetRowCount(0);
        for (std::size_t k = 1; k <= rows.size(); ++k) {
            grid.SetRowCount(static_cast<long>(k));
            grid.SetCurrentRow(static_cast<long>(k));
            for (std::size_t c = 1; c <= rows[k - 1].size(); ++c) {
                grid.SetCurrentColumn(static_cast<long>(c));
                grid.SetCellText(kv::text::Gbk(rows[k - 1][c - 1]));
            }
        }
        QApplication::processEvents();
        events.clear();
    }

    std::string Text(long column, long row) {
        grid.SetCurrentColumn(column);
        grid.SetCurrentRow(row);
        return kv::text::Utf8FromGbk(grid.GetCellText());
    }

    void SetText(long column, long row, const std::string& utf8) {
        grid.SetCurrentColumn(column);
        grid.SetCurrentRow(row);
        grid.SetCellText(kv::text::Gbk(utf8));
    }

    // Column `column` of every row, top to bottom.
    std::vector<std::string> ColumnTexts(long column) {
        std::vector<std::string> out;
        for (long r = 1; r <= grid.GetRowCount(); ++r) out.push_back(Text(column, r));
        return out;
    }

    // A real left click where the cell is on screen.
    void Click(long column, long row, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = nullptr;
        const QPoint at = widget->ClickPoint(column, row, &target);
        ASSERT_NE(target, nullptr) << "cell " << column << "," << row << " cannot be clicked";
        QTest::mouseClick(target, Qt::LeftButton, modifiers, at);
    }

    void Log(const std::string& line) { events.push_back(line); }
    static std::string Cell(long c, long r) { return std::to_string(c) + "," + std::to_string(r); }

    std::unique_ptr<GridWidget> widget;
    CSpreadSheet grid;
    std::vector<std::string> events;
};

}  // namespace gridtest
