/*
 * Turns a Qt key and its modifiers into the numbers a KeyUp handler gets. VirtualKeyCode tries the
 * digit, letter and F-key ranges first, then the keypad keys that need codes of their own, and the
 * table last, so an earlier rule wins over the table.
 */
#include "grid/KeyCodes.h"

#include <array>
#include <utility>

namespace kv::grid {

namespace {

// Keys whose code is not their ASCII value.
constexpr std::array<std::pair<int, int>, 34> kKeys{{
    {Qt::Key_Backspace, 8},    {Qt::Key_Tab, 9},         {Qt::Key_Backtab, 9},
    {Qt::Key_Return, 13},      {Qt::Key_Enter, 13},      {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},        {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},    {Qt::Key_Escape, 27},     {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},      {Qt::Key_PageDown, 34},   {Qt::Key_End, 35},
    {Qt::Key_Home, 36},        {Qt::Key_Left, 37},       {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},       {Qt::Key_Down, 40},       {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},      {Qt::Key_Delete, 46},     {Qt::Key_Menu, 93},
    {Qt::Key_Asterisk, 106},   {Qt::Key_Plus, 107},      {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},     {Qt::Key_Slash, 191},     {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186}, {Qt::Key_Equal, 187},
    {Qt::Key_Comma, 188},
}};

}  // namespace

int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    // Qt uses the same key value for both digit blocks, so only the modifier tells them apart:
    // Key_5 gives 96 + 5 = 101 on the keypad and 53 otherwise.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? 96 + (qtKey - Qt::Key_0) : qtKey;        // VK_NUMPAD0.. or '0'..
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // Qt's codes are upper-case ASCII
    // F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return 112 + (qtKey - Qt::Key_F1);
    if (keypad) {
        switch (qtKey) {
            case Qt::Key_Minus:
                return 109;
            case Qt::Key_Period:
                return 110;
            case Qt::Key_Slash:
                return 111;
            // Other keypad keys, Enter for one, have no code of their own here and go on to the
            // table.
            default:
                break;
        }
    }
    for (const auto& [key, code] : kKeys)
        if (key == qtKey) return code;
    return 0;
}

int ShiftState(Qt::KeyboardModifiers modifiers) {
    // Ctrl+Shift gives 1 | 2 = 3.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace kv::grid
