/*
 * Builds the layout of the split prompt, whose control ids CSplitDlg uses for its data exchange.
 */
#include "dialogs/SplitTemplate.h"

#include "platform/ui/Resource.h"

namespace kv::dialogs {

using namespace kv::ui;

// The template is built on the first call and shared by later ones, so the returned reference
// stays valid after the call.
const DialogTemplate& SplitTemplate() {
    static const DialogTemplate dialog{
        IDD_SPLIT,
        "拆分帐目",
        220,
        70,
        "System",
        10,
        {
            {IDC_SPLIT_POSTING, ControlKind::Static, "", 7, 7, 206, 10},
            {IDC_STATIC, ControlKind::Static, "拆分金额:", 7, 25, 40, 10},
            {IDC_SPLIT_AMOUNT, ControlKind::Edit, "", 50, 22, 80, 14, kBorder},
            {IDOK, ControlKind::PushButton, "&O. 确 定", 106, 46, 52, 17, kDefault},
            {IDCANCEL, ControlKind::PushButton, "&C. 取 消", 161, 46, 52, 17},
        },
    };
    return dialog;
}

}  // namespace kv::dialogs
