/*
 * Holds the layout that CSlcRoomDlg passes to its base class. The group button starts hidden and
 * disabled, and CSlcRoomDlg::OnInitDialog turns it on for a group target.
 */
#include "dialogs/SlcRoomTemplate.h"

#include "platform/ui/Resource.h"

namespace kv::dialogs {

using namespace kv::ui;

// The template is built on the first call and shared by later ones, so the returned reference
// stays valid until the program ends.
const DialogTemplate& SlcRoomTemplate() {
    // Template order is the tab order.
    static const DialogTemplate dialog{
        IDD_SLCROOM,
        "选择合帐的房间",
        241,
        160,
        "System",
        10,
        {
            {IDC_ROOM_TEXT, ControlKind::Edit, "", 32, 111, 197, 22,
             kMultiLine | kAutoVScroll | kBorder},
            {IDOK, ControlKind::PushButton, "&O. 确 定", 95, 139, 50, 14, kDefault},
            {IDCANCEL, ControlKind::PushButton, "&C. 取 消", 157, 139, 50, 14},
            {IDC_ROOM_LIST, ControlKind::ListBox, "", 7, 7, 222, 100,
             kMultiColumn | kScrollAlways | kNotify | kMultipleSel | kBorder},
            {IDC_STATIC, ControlKind::Static, "房号:", 8, 118, 19, 8, kNoTabStop},
            {IDC_ALL_MEMBERS, ControlKind::PushButton, "所有团员", 33, 140, 50, 14,
             kHidden | kDisabled},
        },
    };
    return dialog;
}

}  // namespace kv::dialogs
