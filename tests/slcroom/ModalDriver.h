// Driving modal windows from a test: a modal run blocks the test's code, so the steps that act
// inside it are queued before the run starts and are carried out by the event loop of the run.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace kvtest {

// Waits (polling the event loop, up to 10 s) for the modal window named `objectName` to be the
// topmost modal window, then calls `step` with it. When the window does not come, the test
// fails and every modal window is closed with cancel, so that the blocked run returns.
void WhenModal(const QString& objectName, std::function<void(QWidget*)> step);

// Waits for a message box on top and presses its button named `button` ("ok", "yes", ...);
// its text (GBK) is stored in *text when text is not null.
void AnswerMessageBox(const QString& button, std::string* text = nullptr);

// Closes every modal window (reject), topmost first.
void CloseAllModal();

}  // namespace kvtest
