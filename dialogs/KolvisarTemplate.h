// Dialog template 130, the merge dialog "合帐": its controls, and the stored state of its three
// grids (columns, headers, widths, tick-box columns, selection mode).
#pragma once

#include "grid/GridState.h"
#include "platform/ui/Template.h"

namespace kv::dialogs {

// Control ids of template 130.
enum KolvisarControl : int {
    IDC_ROOM_TREE = 1001,
    IDC_GROUP_GRID = 1003,
    IDC_ITEM_GRID = 1004,
    IDC_TOTAL_TEXT = 1005,
    IDC_POSTING_GRID = 1006,
    IDC_ITEM_ALL = 1007,
    IDC_ITEM_CLEAR = 1008,
    IDC_REFRESH = 1009,
    IDC_POSTING_ALL = 1010,
    IDC_POSTING_CLEAR = 1011,
    IDC_SPLIT = 1012,  // "&P. 拆 分": part of the posting grid's current row
};
constexpr int IDD_KOLVISAR = 130;

// Columns of the item grid (1-based).
enum ItemColumn : int { kItemColTick = 1, kItemColCode = 2, kItemColDescp = 3 };
// Columns of the group grid (1-based).
enum GroupColumn : int { kGroupColCode = 1, kGroupColDescp = 2 };

const kv::ui::DialogTemplate& KolvisarTemplate();
const kv::grid::GridState& GroupGridState();
const kv::grid::GridState& ItemGridState();
const kv::grid::GridState& PostingGridState();

}  // namespace kv::dialogs
