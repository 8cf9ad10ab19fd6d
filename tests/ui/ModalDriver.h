// Drives a dialog from inside its modal loop: DoModal blocks, so the steps are scheduled on
// a timer before the call and run once the dialog's window is showing.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"

namespace kvtest {

// Waits (processing events) until pred holds or timeoutMs passes.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
    return QTest::qWaitFor(pred, timeoutMs);
}

// The active modal window, once one with this object name is showing and active (has the
// keyboard focus); nullptr on timeout.
inline QWidget* WaitForModal(const QString& name, int timeoutMs = 5000) {
    QWidget* found = nullptr;
    WaitFor(
        [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w->isVisible() && w->isActiveWindow() && w->objectName() == name) found = w;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// Runs dialog.DoModal() with steps called once its window shows. If the steps leave the
// dialog open, it is ended with result -99 after timeoutMs so that a failing test returns.
inline int RunModal(CDialog& dialog, std::function<void()> steps, int timeoutMs = 10000) {
    QTimer::singleShot(0, [&dialog, steps = std::move(steps), timeoutMs] {
        QString name = QString::number(dialog.Template().id);
        if (!WaitForModal(name)) {
            dialog.EndDialog(-98);
            return;
        }
        steps();
        if (dialog.Window() &&
            !WaitFor([&] { return dialog.Window() == nullptr || !dialog.Window()->isVisible(); },
                     timeoutMs)) {
            dialog.EndDialog(-99);
        }
    });
    return dialog.DoModal();
}

// While it lives, every message box is recorded and confirmed (OK) as soon as it shows.
struct MessageRecorder {
    MessageRecorder() {
        kv::ui::SetMessageBoxObserver([this](QMessageBox& box) {
            texts.push_back(box.text());
            QTimer::singleShot(0, &box, [&box] { box.accept(); });
        });
    }
    ~MessageRecorder() { kv::ui::SetMessageBoxObserver(nullptr); }
    std::vector<QString> texts;
};

}  // namespace kvtest
