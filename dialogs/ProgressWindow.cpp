/*
 * Shows the progress of long work in a window that can ask for a cancel but never closes itself.
 * The setters store their state and call Update(), which does nothing until Show() has created the
 * window and afterwards rebuilds label, bar and button from that state. Cancelling is only a
 * request: the dialog's callback sets a flag, and the working code must poll TakeCancel() to learn
 * of it.
 */
#include "dialogs/ProgressWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QProgressDialog>
#include <algorithm>
#include <climits>
#include <functional>

#include "platform/text/Format.h"
#include "platform/text/Gbk.h"

namespace kv::dialogs {

// The Qt progress dialog, kept open until the work has ended: its Cancel, Escape and the close
// box only ask for the Cancel (Qt's own would hide the window at once).
class ProgressDialog : public QProgressDialog {
  public:
    ProgressDialog(QWidget* parent, std::function<void()> asked)
        : QProgressDialog(parent), asked_(std::move(asked)) {
        // The base constructor connects canceled to cancel(). Left in place, that would set
        // wasCanceled(), which TakeCancel() also reads.
        disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
        connect(this, &QProgressDialog::canceled, this, [this] { asked_(); });
    }
    void reject() override { asked_(); }

  protected:
    void closeEvent(QCloseEvent* e) override {
        asked_();
        e->ignore();
    }

  private:
    std::function<void()> asked_;
};

namespace {

std::chrono::milliseconds g_delay{1000};

// The bar takes int, so larger counts become INT_MAX. At 3e9 of 4e9 the bar looks full, while the
// label still prints the real numbers.
int Clamp(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

}  // namespace

void ProgressWindow::SetDelay(std::chrono::milliseconds delay) {
    g_delay = delay;
}

std::chrono::milliseconds ProgressWindow::Delay() {
    return g_delay;
}

ProgressWindow::ProgressWindow(QWidget* over, std::string heading, std::string unit,
                               bool cancellable)
    : over_(over),
      heading_(std::move(heading)),
      unit_(std::move(unit)),
      cancellable_(cancellable) {}

ProgressWindow::~ProgressWindow() {
    if (window_) window_->hide();
}

bool ProgressWindow::Shown() const {
    return window_ != nullptr;
}

void ProgressWindow::Show() {
    if (window_) return;
    window_ = std::make_unique<ProgressDialog>(over_.data(), [this] {
        // A request made while cancelling is disabled is dropped, not kept for later.
        if (cancellable_ && cancelEnabled_) cancelAsked_ = true;
    });
    window_->setObjectName("progress");
    window_->setWindowTitle(text::ToQString(heading_));
    window_->setWindowModality(Qt::WindowModal);
    // With Qt's defaults the window would reset and hide once the value reached the maximum, even
    // with work still running.
    window_->setAutoClose(false);
    window_->setAutoReset(false);
    window_->setMinimumDuration(0);
    if (cancellable_)
        window_->setCancelButtonText(text::ToQString(text::Gbk("取消")));
    else
        window_->setCancelButton(nullptr);
    Update();
    window_->show();
}

void ProgressWindow::SetStep(std::size_t done, std::size_t total, const std::string& what) {
    done_ = done;
    total_ = total;
    what_ = what;
    haveStep_ = true;
    Update();
}

void ProgressWindow::SetNote(const std::string& note) {
    note_ = note;
    Update();
}

void ProgressWindow::SetWaiting(const std::string& waiting) {
    waiting_ = waiting;
    Update();
}

void ProgressWindow::SetCancelEnabled(bool enabled) {
    cancelEnabled_ = enabled;
    Update();
}

bool ProgressWindow::TakeCancel() {
    // Qt's own cancel() (a driver's) hides the window and says so only by wasCanceled().
    if (window_ && window_->wasCanceled() && cancellable_ && cancelEnabled_) cancelAsked_ = true;
    // Reading clears the flag, so one click is reported once.
    return std::exchange(cancelAsked_, false);
}

void ProgressWindow::Update() {
    if (!window_) return;
    std::string label = heading_;
    // A note outranks the step, which stays stored: clearing the note brings the count back.
    if (!note_.empty()) {
        // A busy indicator: no count is known while the work waits for the outcome.
        window_->setMaximum(0);
        window_->setValue(0);
        label += "\n" + note_;
    } else if (haveStep_) {
        // The maximum goes first, since it may still be 0 from a busy phase. On a modal dialog
        // setValue() can process events, so the cancel callback may run inside this call.
        window_->setMaximum(Clamp(total_));
        window_->setValue(Clamp(done_));
        label += text::Format(": %zu / %zu ", done_, total_) + unit_ + "\n" + what_;
    } else {
        window_->setMaximum(0);
        window_->setValue(0);
    }
    if (!waiting_.empty()) label += "\n" + waiting_;
    const QString text = text::ToQString(label);
    if (window_->labelText() != text) window_->setLabelText(text);
    // Finds nothing when the window is not cancellable, because Show() removed the button.
    if (QAbstractButton* cancel = window_->findChild<QAbstractButton*>())
        cancel->setEnabled(cancelEnabled_);
}

}  // namespace kv::dialogs
