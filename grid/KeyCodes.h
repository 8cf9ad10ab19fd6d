// Windows virtual-key codes for Qt keys, as the grid's KeyUp event reports them: letters as
// upper-case ASCII, digits as ASCII, 32 for the space bar, 13 Enter, 27 Escape, arrows 37-40,
// F1-F12 112-123, keypad digits 96-105 and so on.
#pragma once

#include <Qt>

namespace kv::grid {

// 0 for a key without a virtual-key code.
int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
// The shift-state argument: 1 Shift, 2 Ctrl, 4 Alt, or-ed together.
int ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace kv::grid
