// Dialog templates 131, the combine history "合帐记录", and 132, the reversal's reason prompt
// "撤销合帐": their controls and the stored state of the two grids of 131.
#pragma once

#include "grid/GridState.h"
#include "platform/ui/Template.h"

namespace kv::dialogs {

constexpr int IDD_HISTORY = 131;
constexpr int IDD_REVERSAL_REASON = 132;

// Control ids of template 131 (and IDCANCEL, "&B. 返 回").
enum HistoryControl : int {
    IDC_COMBINE_GRID = 1101,
    IDC_COMBINE_POSTINGS = 1102,
    IDC_WHOLE_DAY = 1103,
    IDC_REVERSE = 1104,
};
// Control id of template 132 (and IDOK, IDCANCEL).
constexpr int IDC_REASON_EDIT = 1201;

// Column of the combine grid that holds the receipt number (1-based).
constexpr long kCombineColInvoice = 1;

const kv::ui::DialogTemplate& HistoryTemplate();
const kv::ui::DialogTemplate& ReversalReasonTemplate();
const kv::grid::GridState& CombineGridState();
const kv::grid::GridState& CombinePostingGridState();

}  // namespace kv::dialogs
