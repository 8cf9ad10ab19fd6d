// The part of --help that lists the module's dialogs and their controls, made from the dialog
// templates themselves, so that it names the ids the scripts address and cannot fall behind.
#pragma once

#include <string>

namespace kv::host {

// For each dialog: its id and caption, then one line per control that has an id: the id, the
// kind (button, edit box, text, list box, tree, grid), its label (a button's text; for other
// kinds the text left of it or the frame around it) and, for a grid, its columns by number.
std::string DialogHelpText();

}  // namespace kv::host
