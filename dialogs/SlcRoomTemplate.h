// Dialog template 129, the room selection dialog "选择合帐的房间": caption, size, font and its
// six controls.
#pragma once

#include "platform/ui/Template.h"

namespace kv::dialogs {

// Control ids of template 129 (besides IDOK and IDCANCEL).
enum SlcRoomControl : int {
    IDC_ROOM_TEXT = 1002,    // the room text, multi-line edit box
    IDC_ROOM_LIST = 1003,    // the occupied rooms, multi-column multi-selection list box
    IDC_ALL_MEMBERS = 1012,  // "所有团员": shown only for a group target
};
constexpr int IDD_SLCROOM = 129;

const kv::ui::DialogTemplate& SlcRoomTemplate();

}  // namespace kv::dialogs
