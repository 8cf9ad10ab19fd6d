/*
 * Builds the merge dialog's layout and the starting state of its three grids as constant tables.
 * Each function fills a local static on its first call and returns the same object by reference
 * afterwards. The dialog table stores pointers to the grid states, so building it builds those
 * states first, and they must keep static lifetime.
 */
#include "dialogs/KolvisarTemplate.h"

#include "platform/ui/Resource.h"

namespace kv::dialogs {

using kv::grid::CellType;
using kv::grid::GridState;
using kv::grid::SelectionMode;
using namespace kv::ui;

// Column order must match GroupColumn: code is 1, description 2. There is no tick column; groups
// are picked by selecting rows, several at once.
const GridState& GroupGridState() {
    static const GridState state{
        {{"代码", 5}, {"描述", 10}},
        SelectionMode::MultiRow,
    };
    return state;
}

// Column order must match ItemColumn, with the tick box at 1.
const GridState& ItemGridState() {
    static const GridState state{
        {{"选择", 4, CellType::Check}, {"帐项", 5}, {"描述", 10}},
        SelectionMode::Cell,
    };
    return state;
}

// Columns count from 1 by position: 状态 is 6 and 金额 is 8, the two a split rewrites, and 下标 is 16,
// which leads from a row back to its posting. Inserting a column shifts all those after it.
const GridState& PostingGridState() {
    static const GridState state{
        {
            {"选择", 4, CellType::Check},
            {"房号", 7},
            {"客人姓名", 12},
            {"帐号", 7},
            {"定单号", 7},
            {"状态", 6},
            {"帐项", 5},
            {"金额", 10},
            {"帐本", 4},
            {"日期", 11},
            {"时间", 8},
            {"核对号", 14},
            {"备注", 14},
            {"原始日期", 11},
            {"操作员", 6},
            {"下标", 5},
        },
        SelectionMode::Cell,
    };
    return state;
}

// The merge button starts disabled until the opening enables it. Button positions are fixed
// numbers: 刷新 at 112 with width 50 ends where 全选 starts, at 162, so widening one means moving its
// neighbours.
const DialogTemplate& KolvisarTemplate() {
    static const DialogTemplate dialog{
        IDD_KOLVISAR,
        "合帐",
        379,
        282,
        "System",
        10,
        {
            {IDC_POSTING_GRID, ControlKind::Grid, "", 109, 7, 262, 230, kNone, &PostingGridState()},
            {IDOK, ControlKind::PushButton, "&G. 合 帐", 262, 238, 50, 17, kDefault | kDisabled},
            {IDC_STATIC, ControlKind::GroupBox, "&1. 房间信息", 7, 3, 101, 71},
            {IDC_ROOM_TREE, ControlKind::TreeView, "", 7, 12, 101, 69,
             kHasLines | kHasButtons | kLinesAtRoot | kEditLabels | kShowSelAlways | kBorder},
            {IDC_STATIC, ControlKind::GroupBox, "&2.帐组", 7, 81, 101, 66},
            {IDC_GROUP_GRID, ControlKind::Grid, "", 7, 90, 101, 55, kNone, &GroupGridState()},
            {IDC_STATIC, ControlKind::GroupBox, "&3.帐项", 7, 147, 101, 62},
            {IDC_ITEM_GRID, ControlKind::Grid, "", 7, 158, 101, 66, kNone, &ItemGridState()},
            {IDC_ITEM_ALL, ControlKind::PushButton, "&A. 全  部", 7, 224, 50, 13},
            {IDC_ITEM_CLEAR, ControlKind::PushButton, "&C. 清  除", 57, 224, 51, 13},
            {IDC_STATIC, ControlKind::Static, "合计:", 7, 245, 19, 8},
            {IDC_TOTAL_TEXT, ControlKind::Static, "888", 34, 243, 74, 12},
            {IDC_REFRESH, ControlKind::PushButton, "&R. 刷 新", 112, 238, 50, 17},
            {IDC_POSTING_ALL, ControlKind::PushButton, "&S. 全 选", 162, 238, 50, 17},
            {IDC_POSTING_CLEAR, ControlKind::PushButton, "&N. 清 除", 212, 238, 50, 17},
            {IDC_SPLIT, ControlKind::PushButton, "&P. 拆 分", 162, 257, 50, 17},
            {IDCANCEL, ControlKind::PushButton, "&B. 返 回", 321, 238, 50, 17},
        },
    };
    return dialog;
}

}  // namespace kv::dialogs
