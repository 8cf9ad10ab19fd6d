// Dialog template 133, the split prompt "拆分帐目": which posting, and the amount of it to move.
#pragma once

#include "platform/ui/Template.h"

namespace kv::dialogs {

constexpr int IDD_SPLIT = 133;

// Control ids of template 133 (and IDOK, IDCANCEL).
enum SplitControl : int {
    IDC_SPLIT_AMOUNT = 1301,   // the amount to move, edit box
    IDC_SPLIT_POSTING = 1302,  // the posting: code, description, amount
};

const kv::ui::DialogTemplate& SplitTemplate();

}  // namespace kv::dialogs
