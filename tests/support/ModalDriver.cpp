/*
 * Carries out test steps inside a blocked modal run by means of single-shot timers, which the
 * run's own event loop fires. WhenModal queues the first look and Poll repeats it until the named
 * window is ready, then calls the step once. The message box helpers are built on the same path,
 * where each answer queues the next one. RunModal adds a watchdog around DoModal, and
 * CloseAllModal is the way out when a window does not come, so that a failing test returns instead
 * of hanging.
 */
#include "tests/support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "platform/text/Gbk.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PendingWork.h"

namespace kvtest {

namespace {

constexpr int kPollMs = 5;
constexpr int kTimeoutMs = 10000;

// Being visible is not enough: a window can show before it is activated, and key events sent then
// would not reach it.
QWidget* ModalOnTop(const QString& objectName) {
    QWidget* top = QApplication::activeModalWidget();
    return top && top->objectName() == objectName && top->isVisible() && top->isActiveWindow()
               ? top
               : nullptr;
}

void Poll(const QString& objectName, std::function<void(QWidget*)> step,
          std::shared_ptr<QElapsedTimer> clock) {
    if (QWidget* window = ModalOnTop(objectName)) {
        step(window);
        return;
    }
    // The module's work off the UI thread counts for no window's time.
    if (kv::ui::WorkPending()) clock->restart();
    // The clock runs from the last time work was pending, not from the first poll. Work that ends
    // 25 s after the start leaves the window until 35 s.
    if (clock->elapsed() > kTimeoutMs) {
        QWidget* top = QApplication::activeModalWidget();
        ADD_FAILURE() << "modal window " << objectName.toStdString() << " did not come; on top: "
                      << (top ? top->objectName().toStdString() : std::string("none"));
        CloseAllModal();
        return;
    }
    // The step is moved from one poll to the next, so a single copy of it travels along until it
    // is called or dropped.
    QTimer::singleShot(kPollMs, [objectName, step = std::move(step), clock]() mutable {
        Poll(objectName, std::move(step), clock);
    });
}

// Answers box `next` of `buttons` and queues the answer to the one after it; `seen` gets each
// box before it is answered.
void AnswerNext(std::shared_ptr<std::vector<QString>> buttons, std::size_t next,
                std::function<void(const QMessageBox&)> seen) {
    // Ends the chain: with two buttons, calls with next 0 and 1 queue an answer and the call with
    // 2 does nothing. An empty list queues nothing.
    if (next >= buttons->size()) return;
    WhenModal("messagebox", [buttons, next, seen](QWidget* top) {
        auto* box = qobject_cast<QMessageBox*>(top);
        ASSERT_NE(box, nullptr);
        if (seen) seen(*box);
        auto* button = box->findChild<QAbstractButton*>((*buttons)[next]);
        if (!button) {
            ADD_FAILURE() << "message box " << box->text().toStdString() << " has no button "
                          << (*buttons)[next].toStdString();
            // The box is rejected so that the blocked run goes on. No further answer is queued, so
            // the remaining buttons are dropped.
            box->reject();
            return;
        }
        // The next answer waits for the next box: this one is hidden by the click.
        AnswerNext(buttons, next + 1, seen);
        button->click();
    });
}

}  // namespace

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    return QTest::qWaitFor(pred, timeoutMs);
}

QWidget* WaitForModal(const QString& objectName, int timeoutMs) {
    QWidget* found = nullptr;
    // The predicate stores its last result, so found is null after a timeout without a separate
    // check.
    WaitFor([&] { return (found = ModalOnTop(objectName)) != nullptr; }, timeoutMs);
    return found;
}

void WhenModal(const QString& objectName, std::function<void(QWidget*)> step) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Even the first look goes through the event loop, so the step is not called from within
    // WhenModal, also when the window is already up.
    QTimer::singleShot(0, [objectName, step = std::move(step), clock]() mutable {
        Poll(objectName, std::move(step), clock);
    });
}

int RunModal(CDialog& dialog, std::function<void(QWidget* window)> steps, int watchdogMs) {
    QObject guard;  // cancels the watchdog when the run is over
    QTimer::singleShot(watchdogMs, &guard, [watchdogMs] {
        ADD_FAILURE() << "the dialog was still open after " << watchdogMs << " ms";
        for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i) CloseAllModal();
    });
    WhenModal(QString::number(dialog.Template().id), [steps = std::move(steps)](QWidget* window) {
        steps(window);
        // A failed ASSERT returns from steps but leaves the dialog open, and DoModal would keep
        // blocking. The check covers the whole test so far, so an earlier fatal failure closes the
        // window too.
        if (testing::Test::HasFatalFailure()) CloseAllModal();
    });
    return dialog.DoModal();
}

int RunModal(CDialog& dialog, std::function<void()> steps, int watchdogMs) {
    return RunModal(
        dialog, [steps = std::move(steps)](QWidget*) { steps(); }, watchdogMs);
}

void CloseAllModal() {
    for (int guard = 0; guard < 10; ++guard) {
        QWidget* top = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog) return;
        // reject() returns at once (a cancel handler ends the run); the window leaves the modal
        // stack when its loop unwinds, so stop after asking each window once.
        dialog->reject();
        if (QApplication::activeModalWidget() == top) return;
    }
}

void AnswerInTurn(std::vector<QString> buttons, std::vector<std::string>* texts,
                  std::vector<std::string>* details) {
    // The pointers are kept in the queued answers and written when a box shows, so both vectors
    // must outlive the run.
    AnswerNext(std::make_shared<std::vector<QString>>(std::move(buttons)), 0,
               [texts, details](const QMessageBox& box) {
                   if (texts) texts->push_back(box.text().toStdString());
                   if (details) details->push_back(box.informativeText().toStdString());
               });
}

void AnswerMessageBox(const QString& button, std::string* text) {
    // *text keeps its old value when no box comes.
    AnswerNext(std::make_shared<std::vector<QString>>(std::vector<QString>{button}), 0,
               [text](const QMessageBox& box) {
                   if (text) *text = kv::text::FromQString(box.text());
               });
}

MessageRecorder::MessageRecorder() {
    kv::ui::SetMessageBoxObserver([this](QMessageBox& box) {
        // The observer refers to this object, which is why the destructor has to remove it.
        texts.push_back(box.text());
        // The box is the timer's context object: if it is destroyed first, the queued accept is
        // cancelled with it.
        QTimer::singleShot(0, &box, [&box] { box.accept(); });
    });
}

MessageRecorder::~MessageRecorder() {
    kv::ui::SetMessageBoxObserver(nullptr);
}

}  // namespace kvtest
