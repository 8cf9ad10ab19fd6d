// ProgressWindow: the window of long work in the dialogs, a Qt progress dialog over the dialog
// that started the work, modal to it. The work itself runs on a worker thread (WorkRunner.h),
// which owns when the window shows and what it says; this class only shows it: the heading,
// "done / total unit" and the item being worked on, or a note in place of the count, and under
// them what the work waits for; a "取消" button when the work can be cancelled. Pressing it, the
// Escape key or the close box asks for the Cancel (TakeCancel); the window stays until the work
// has ended.
// Thread use: the UI thread only.
#pragma once

#include <QPointer>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

class QWidget;

namespace kv::dialogs {

class ProgressDialog;

class ProgressWindow {
  public:
    // over: the dialog's window (may be nullptr); heading and unit GBK, such as "正在合帐" and
    // "笔". Nothing shows before Show.
    ProgressWindow(QWidget* over, std::string heading, std::string unit, bool cancellable);
    ~ProgressWindow();  // closes the window
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void Show();
    bool Shown() const;
    // The count and the item (GBK); total 0: none known.
    void SetStep(std::size_t done, std::size_t total, const std::string& what);
    // A note in place of the count (GBK: "正在确认合帐结果…"); empty: none.
    void SetNote(const std::string& note);
    // What the work waits for (GBK: "等待其他工作站释放帐户…"); empty: nothing.
    void SetWaiting(const std::string& waiting);
    // Whether "取消" can be pressed now (the work can be cancelled, and still be undone).
    void SetCancelEnabled(bool enabled);
    // Whether the cashier asked for the Cancel since the last call.
    bool TakeCancel();

    // How long work runs before the window shows: 1 s; tests set it shorter.
    static void SetDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds Delay();

  private:
    void Update();
    QPointer<QWidget> over_;
    std::string heading_, unit_;
    bool cancellable_;
    std::size_t done_ = 0, total_ = 0;
    bool haveStep_ = false;
    std::string what_, note_, waiting_;
    bool cancelEnabled_ = true;
    bool cancelAsked_ = false;
    std::unique_ptr<ProgressDialog> window_;
};

}  // namespace kv::dialogs
