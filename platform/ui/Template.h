// Dialog templates as data: a dialog's caption, size, font and its table of controls, with
// positions and sizes in dialog units. A dialog's template is one constant table, read by
// CDialog when the window is created.
#pragma once

#include <vector>

namespace kv::grid {
struct GridState;  // made into a widget by the grid's control factory (Controls.h)
}

namespace kv::ui {

enum class ControlKind {
    PushButton,
    CheckBox,
    Edit,
    Static,
    GroupBox,
    ListBox,
    TreeView,
    Grid,
};

// Style flags of a control. Each kind reads the flags that concern it and ignores the rest.
enum Style : unsigned {
    kNone = 0,
    // every kind
    kHidden = 1u << 0,     // created invisible
    kDisabled = 1u << 1,   // created disabled
    kNoTabStop = 1u << 2,  // buttons, edits, lists, trees and grids are tab stops unless this
    kBorder = 1u << 3,     // a sunken frame (edit, list, tree)
    // push button
    kDefault = 1u << 4,  // the default button: Enter runs its command
    // edit box
    kMultiLine = 1u << 5,
    kAutoVScroll = 1u << 6,  // multi-line: a vertical scroll bar appears as the text grows
    kWantReturn = 1u << 7,   // multi-line: Enter breaks the line instead of the default command
    kReadOnly = 1u << 8,
    // list box
    kMultiColumn = 1u << 9,    // items in columns side by side, scrolled horizontally
    kScrollAlways = 1u << 10,  // the scroll bar stays visible (disabled when not needed)
    kMultipleSel = 1u << 11,   // a click or the space bar toggles an item
    kExtendedSel = 1u << 12,   // click selects one; ctrl toggles, shift extends
    kNotify = 1u << 13,        // report selection changes (the tree always does)
    kSort = 1u << 14,          // the control sorts its items (otherwise insertion order)
    // tree view
    kHasLines = 1u << 15,
    kHasButtons = 1u << 16,
    kLinesAtRoot = 1u << 17,
    kEditLabels = 1u << 18,     // a label edit may start; the framework never accepts it
    kShowSelAlways = 1u << 19,  // the selection stays highlighted without the focus
};

constexpr Style operator|(Style a, Style b) {
    return static_cast<Style>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Control id of a control that commands and data exchange never address (labels, frames).
constexpr int IDC_STATIC = -1;

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8 source literal; "" or nullptr for none. "&" marks a mnemonic.
    int x, y, cx, cy;  // dialog units
    unsigned style = kNone;
    // REQUIRED for kind Grid: its stored state (grid/GridState.h), read by the grid's factory
    const kv::grid::GridState* grid = nullptr;
};

struct DialogTemplate {
    int id;                // the dialog's object name, "129"
    const char* caption;   // UTF-8
    int cx, cy;            // client area, dialog units
    const char* fontName;  // "System" is the desktop's user-interface font
    int pointSize;
    std::vector<ControlTemplate> controls;  // template order = creation, z and tab order
};

}  // namespace kv::ui
