// ProgressWindow: the progress of long work in the dialogs, as a Qt progress dialog over the
// dialog that started the work. Work that ends within the delay (about a second) shows nothing
// but the wait cursor; longer work shows the dialog at its first step after the delay, with
// the heading, "done / total" and the item being worked on, and (when it can be cancelled) a
// "取消" button whose press the next step reports. A note (what the work waits for) shows the
// window at once, with the heading and the note in place of the count. The window is modal to the
// dialog it shows over, so that nothing else of that dialog can be used meanwhile; each step lets
// Qt handle its pending events.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <chrono>
#include <memory>
#include <string>

#include "combine/WorkProgress.h"

class QProgressDialog;
class QWidget;

namespace kv::dialogs {

class ProgressWindow : public WorkProgress {
  public:
    // over: the dialog's window (may be nullptr); heading: GBK, such as "正在合帐", followed by
    // "done / total unit" (unit GBK, such as "笔"). The delay starts now.
    ProgressWindow(QWidget* over, std::string heading, std::string unit, bool cancellable);
    ~ProgressWindow() override;  // closes the window
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool Step(std::size_t done, std::size_t total, const std::string& what) override;
    // Shows the window at once (whatever the delay) with the heading and the text, no count:
    // the work waits (the outcome of a lost commit is being looked for).
    void Note(const std::string& text) override;

    // How long work runs before the window shows: 1 s; tests set it shorter.
    static void SetDelay(std::chrono::milliseconds delay);

  private:
    void Show();
    QPointer<QWidget> over_;
    std::string heading_, unit_;
    bool cancellable_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> window_;
};

}  // namespace kv::dialogs
