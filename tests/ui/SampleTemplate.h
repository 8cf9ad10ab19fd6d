// A test dialog with every control kind, laid out like the module's merge dialog. Used by the
// framework tests and by the automation runner's fixture library.
#pragma once

#include "grid/GridState.h"
#include "platform/ui/Template.h"

namespace kvtest {

// Constant descriptions of two dialogs and a grid, which the dialog classes turn into windows. The
// larger dialog points at this grid state instead of copying it, so the two share one object.
// Control ids tie the tables to code: a dialog class binds its members and handlers by the same
// numbers, so an id changed here must change there too.
inline const kv::grid::GridState kSampleGrid{
    {{"选择", 4, kv::grid::CellType::Check}, {"房号", 6}, {"金额", 10}, {"下标", 0}},
    kv::grid::SelectionMode::MultiRow,
    4,
};

// RunModal waits for a window whose object name is the template's id, here "900", so a dialog
// nested in this one needs a different id, as 901 below. Each control gives its id, kind, text,
// left, top, width and height, then optional style flags. The right-hand column ends at 371 within
// the width of 379: the grid is 109 + 262, the edit 140 + 231 and the cancel button 321 + 50.
inline const kv::ui::DialogTemplate kSampleDialog{
    900,
    "样例对话框",
    379,
    263,
    "System",
    10,
    {
        {1006, kv::ui::ControlKind::Grid, "", 109, 7, 262, 120, kv::ui::kNone, &kSampleGrid},
        {1, kv::ui::ControlKind::PushButton, "&O. 确 定", 262, 238, 50, 17, kv::ui::kDefault},
        {kv::ui::IDC_STATIC, kv::ui::ControlKind::GroupBox, "&1. 房间信息", 7, 3, 101, 71},
        {1001, kv::ui::ControlKind::TreeView, "", 7, 12, 101, 69,
         kv::ui::kHasLines | kv::ui::kHasButtons | kv::ui::kLinesAtRoot | kv::ui::kEditLabels |
             kv::ui::kShowSelAlways | kv::ui::kBorder},
        {1003, kv::ui::ControlKind::ListBox, "", 109, 130, 262, 60,
         kv::ui::kMultiColumn | kv::ui::kScrollAlways | kv::ui::kMultipleSel | kv::ui::kNotify |
             kv::ui::kBorder},
        {1002, kv::ui::ControlKind::Edit, "", 140, 195, 231, 22,
         kv::ui::kMultiLine | kv::ui::kAutoVScroll | kv::ui::kBorder},
        {kv::ui::IDC_STATIC, kv::ui::ControlKind::Static, "房号:", 109, 200, 25, 8},
        {1005, kv::ui::ControlKind::Static, "888", 34, 243, 74, 12},
        {1012, kv::ui::ControlKind::PushButton, "所有团员", 7, 224, 50, 13,
         kv::ui::kHidden | kv::ui::kDisabled},
        {1009, kv::ui::ControlKind::PushButton, "&R. 刷 新", 112, 238, 50, 17},
        {2, kv::ui::ControlKind::PushButton, "&C. 取 消", 321, 238, 50, 17},
    },
};

// A small dialog for nested runs and message boxes.
inline const kv::ui::DialogTemplate kInnerDialog{
    901,
    "内层",
    160,
    60,
    "System",
    10,
    {
        {1101, kv::ui::ControlKind::Edit, "", 7, 7, 146, 14, kv::ui::kBorder},
        {1, kv::ui::ControlKind::PushButton, "&O. 确 定", 40, 36, 50, 14, kv::ui::kDefault},
        {2, kv::ui::ControlKind::PushButton, "&C. 取 消", 100, 36, 50, 14},
    },
};

}  // namespace kvtest
