// Driving modal windows from a test: a modal run blocks the test's code, so the steps that act
// inside it are queued before the run starts and are carried out by the event loop of the run.
// Windows are found by object name: a dialog's is its template id ("129"), a message box's is
// "messagebox" (platform/ui/MessageBox.h).
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class CDialog;
class QWidget;

namespace kvtest {

// Waits (processing events) until pred holds or timeoutMs passes; whether it held.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// The modal window with this object name once it is on top, showing and active (it has the
// keyboard focus); nullptr on timeout.
QWidget* WaitForModal(const QString& objectName, int timeoutMs = 5000);

// Calls `step` with the modal window named `objectName` as soon as it is on top, showing and
// active (polling the event loop, up to 10 s; the time the module's work off the UI thread is
// pending does not count). When the window does not come, the test fails
// and every modal window is closed with cancel, so that the blocked run returns.
void WhenModal(const QString& objectName, std::function<void(QWidget*)> step);

// Runs dialog.DoModal() with `steps` called inside the run once its window is up; returns the
// run's result. The steps end the run themselves. One that failed fatally (and returned early)
// has every modal window closed; a run still open watchdogMs after the start fails the test and
// is closed.
int RunModal(CDialog& dialog, std::function<void(QWidget* window)> steps, int watchdogMs = 60000);
int RunModal(CDialog& dialog, std::function<void()> steps, int watchdogMs = 60000);

// Closes every modal window (reject), topmost first.
void CloseAllModal();

// Answers the next message boxes in turn with the given buttons ("ok", "yes", "no", ...), and
// keeps their texts (UTF-8) in *texts and their informative texts in *details (when given).
// Queue it before the action that opens the first box.
void AnswerInTurn(std::vector<QString> buttons, std::vector<std::string>* texts,
                  std::vector<std::string>* details = nullptr);
// Answers the next message box with `button`; its text (GBK) goes to *text when not null.
void AnswerMessageBox(const QString& button, std::string* text = nullptr);

// While it lives, every message box is recorded and confirmed (OK) as soon as it shows.
struct MessageRecorder {
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    std::vector<QString> texts;
};

}  // namespace kvtest
