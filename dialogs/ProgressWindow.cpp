#include "dialogs/ProgressWindow.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>
#include <climits>

#include "platform/text/Format.h"
#include "platform/text/Gbk.h"

namespace kv::dialogs {

namespace {

std::chrono::milliseconds g_delay{1000};

int Clamp(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

}  // namespace

void ProgressWindow::SetDelay(std::chrono::milliseconds delay) {
    g_delay = delay;
}

ProgressWindow::ProgressWindow(QWidget* over, std::string heading, std::string unit,
                               bool cancellable)
    : over_(over), heading_(std::move(heading)), unit_(std::move(unit)), cancellable_(cancellable) {
    clock_.start();
}

ProgressWindow::~ProgressWindow() {
    if (window_) window_->close();
}

void ProgressWindow::Show() {
    if (window_) return;
    window_ = std::make_unique<QProgressDialog>(over_.data());
    window_->setObjectName("progress");
    window_->setWindowTitle(text::ToQString(heading_));
    window_->setWindowModality(Qt::WindowModal);
    window_->setAutoClose(false);
    window_->setAutoReset(false);
    window_->setMinimumDuration(0);
    if (cancellable_)
        window_->setCancelButtonText(text::ToQString(text::Gbk("取消")));
    else
        window_->setCancelButton(nullptr);
    window_->show();
}

void ProgressWindow::Note(const std::string& text) {
    Show();
    // A busy indicator: no count is known while the work waits; the commit is beyond Cancel.
    window_->setMaximum(0);
    window_->setValue(0);
    if (QAbstractButton* cancel = window_->findChild<QAbstractButton*>()) cancel->setEnabled(false);
    window_->setLabelText(text::ToQString(heading_ + "\n" + text));
    QCoreApplication::processEvents();
}

bool ProgressWindow::Step(std::size_t done, std::size_t total, const std::string& what) {
    if (!window_) {
        if (clock_.elapsed() < g_delay.count()) return true;
        Show();
    }
    window_->setMaximum(Clamp(total));
    window_->setLabelText(text::ToQString(heading_ + text::Format(": %zu / %zu ", done, total) +
                                          unit_ + "\n" + what));
    window_->setValue(Clamp(done));
    // The press of Cancel, a repaint, a move of the window: handled here, between two steps.
    QCoreApplication::processEvents();
    return !(cancellable_ && window_->wasCanceled());
}

}  // namespace kv::dialogs
