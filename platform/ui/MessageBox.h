// Message boxes. Texts and captions are GBK, as the module holds them; an empty caption is
// the application's title (QGuiApplication::applicationDisplayName()). The answer is IDOK,
// IDCANCEL, IDYES or IDNO.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "platform/ui/Resource.h"

class QMessageBox;
class QWidget;

namespace kv::ui {

// The box is modal over parent (nullptr: over the active modal window, if any). type holds
// the buttons (MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL) and an icon (MB_ICON...), none
// when no icon bit is set. The box's object name is `objectName`, its buttons' object names
// "ok", "cancel", "yes", "no", their texts "确定", "取消", "是(&Y)", "否(&N)" (Y and N press
// them, as in the system's boxes). A non-empty informative text (GBK, lines joined by '\n')
// is shown under the main text, as plain text like the main text.
int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                   unsigned type, const std::string& informative = {},
                   const char* objectName = "messagebox");

QString ApplicationTitle();

// Called, on the GUI thread, for every QMessageBox of the process when it is shown, whichever
// copy of the framework made it (the automation runner prints its text). One observer for
// the process; an empty function removes it. REQUIRES: a QApplication exists.
using MessageBoxObserver = std::function<void(QMessageBox& box)>;
void SetMessageBoxObserver(MessageBoxObserver observer);

}  // namespace kv::ui

// The application's message box: caption = the application's title; when type names no
// icon, OK and OK/Cancel boxes get the warning icon and Yes/No boxes the question icon.
// informative as for kv::ui::ShowMessageBox.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK,
                  const std::string& informative = {});
