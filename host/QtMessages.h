// Qt's own messages on stderr. Two warnings come with nearly every run on the offscreen
// platform and tell a user nothing (no runtime folder in the environment; a window system
// without size hints for dialogs); they are dropped unless the trace is on (KOLVISAR_TRACE).
// Every other message goes on, unchanged, to the handler that was there before.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kv::host {

// True for exactly the two known harmless warnings.
bool IsHarmlessQtWarning(QtMsgType type, const QString& message);

// Installs the filtering handler for the whole process (the module's Qt messages included).
// REQUIRES: called before the QApplication is made, which prints the first of them.
void InstallQtMessageFilter();

}  // namespace kv::host
