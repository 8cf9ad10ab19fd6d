// How the module tells the user that a call ends without its dialogs: the cashier at the
// front-office program sees a message box, the integrator's log gets stderr lines.
#pragma once

#include <string>

namespace kv::module {

// The object name of the failure box, so that a host can tell a call the module refused
// (only this box shown) from one that ran its dialogs.
inline constexpr const char* kFailureBoxName = "failure";

// Writes every line of `lines` (ASCII or UTF-8, lines separated by '\n') to stderr as
// "kolvisar: LINE"; then, when DisplayAvailable(), shows `box` (GBK, one or two lines: what
// went wrong and what to do: the first line is the box's text, the second the informative text
// under it) in a modal message box with the stop icon and one OK button,
// object name kFailureBoxName, and returns when it is closed. With no QApplication in the
// process, one is made for the box and removed again. Neither text may hold a password.
// Never throws; a box that cannot be shown leaves the stderr lines alone.
// REQUIRES: called on the thread that runs (or would run) the dialogs.
void TellFailure(const std::string& lines, const std::string& box) noexcept;

}  // namespace kv::module
