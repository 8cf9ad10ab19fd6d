/*
 * Supplies the layouts that CHistoryDlg and CReasonDlg pass to the CDialog constructor. Each
 * function builds its table once, on the first call, and returns a reference to it.
 * HistoryTemplate stores pointers to the two grid states, which therefore have to be static
 * objects, not temporaries.
 */
#include "dialogs/HistoryTemplate.h"

#include "platform/ui/Resource.h"

namespace kv::dialogs {

using kv::grid::GridState;
using kv::grid::SelectionMode;
using namespace kv::ui;

// Columns in the order of kv::dialogs::CombineGridRow.
const GridState& CombineGridState() {
    // FillGrid writes by position, field c of a row into column c + 1, so a title moved here
    // without its field heads the wrong values. The receipt number stays first to match
    // kCombineColInvoice.
    static const GridState state{
        {
            {"收据号", 7},
            {"日期", 11},
            {"时间", 9},
            {"操作员", 6},
            {"源帐号", 7},
            {"房号", 6},
            {"姓名", 12},
            {"帐本", 4},
            {"金额", 10},
            {"目标", 9},
            {"状态", 6},
            {"撤销人", 6},
            {"撤销时间", 19},
            {"撤销原因", 20},
        },
        SelectionMode::MultiRow,
    };
    return state;
}

// Columns in the order of kv::dialogs::CombinePostingGridRow.
const GridState& CombinePostingGridState() {
    static const GridState state{
        {{"帐项", 5}, {"描述", 30}, {"金额", 10}, {"日期", 11}, {"状态", 12}},
        SelectionMode::Cell,
    };
    return state;
}

const DialogTemplate& HistoryTemplate() {
    // The reverse button starts disabled; FillPostings enables it once a combine not yet canceled
    // is selected. Both buttons end within the group boxes' right edge: 517 + 56 = 7 + 566 = 573.
    static const DialogTemplate dialog{
        IDD_HISTORY,
        "合帐记录",
        580,
        263,
        "System",
        10,
        {
            {IDC_STATIC, ControlKind::GroupBox, "&1. 合帐", 7, 3, 566, 124},
            {IDC_COMBINE_GRID, ControlKind::Grid, "", 11, 13, 558, 110, kNone, &CombineGridState()},
            {IDC_STATIC, ControlKind::GroupBox, "&2. 帐目", 7, 130, 566, 102},
            {IDC_COMBINE_POSTINGS, ControlKind::Grid, "", 11, 140, 558, 88, kNone,
             &CombinePostingGridState()},
            {IDC_WHOLE_DAY, ControlKind::CheckBox, "当日全部", 7, 241, 70, 12},
            {IDC_REVERSE, ControlKind::PushButton, "&U. 撤销合帐", 460, 238, 56, 17, kDisabled},
            {IDCANCEL, ControlKind::PushButton, "&B. 返 回", 517, 238, 56, 17},
        },
    };
    return dialog;
}

const DialogTemplate& ReversalReasonTemplate() {
    // The edit and the cancel button share a right edge: 50 + 163 = 161 + 52 = 213.
    static const DialogTemplate dialog{
        IDD_REVERSAL_REASON,
        "撤销合帐",
        220,
        62,
        "System",
        10,
        {
            {IDC_STATIC, ControlKind::Static, "撤销原因:", 7, 10, 40, 10},
            {IDC_REASON_EDIT, ControlKind::Edit, "", 50, 7, 163, 14, kBorder},
            {IDOK, ControlKind::PushButton, "&O. 确 定", 106, 38, 52, 17, kDefault},
            {IDCANCEL, ControlKind::PushButton, "&C. 取 消", 161, 38, 52, 17},
        },
    };
    return dialog;
}

}  // namespace kv::dialogs
