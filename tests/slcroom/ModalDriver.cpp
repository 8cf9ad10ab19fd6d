/*
 * Runs test steps inside a modal run by way of single-shot timers, which fire once that run's
 * event loop turns. WhenModal starts a clock and queues the first Poll; Poll queues itself again
 * until the wanted window is on top or the time is up.
 */
#include "tests/slcroom/ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "platform/text/Gbk.h"

namespace kvtest {

namespace {

constexpr int kPollMs = 5;
constexpr int kTimeoutMs = 10000;

// The clock is shared by all repeats of one wait, so the limit counts from WhenModal and not from
// the latest poll.
void Poll(const QString& objectName, std::function<void(QWidget*)> step,
          std::shared_ptr<QElapsedTimer> clock) {
    QWidget* top = QApplication::activeModalWidget();
    if (top && top->objectName() == objectName && top->isVisible()) {
        // No timer is pending here, so the step runs once even if it opens another modal window
        // and blocks.
        step(top);
        return;
    }
    if (clock->elapsed() > kTimeoutMs) {
        ADD_FAILURE() << "modal window " << objectName.toStdString() << " did not come; on top: "
                      << (top ? top->objectName().toStdString() : std::string("none"));
        CloseAllModal();
        return;
    }
    // mutable lets the step be moved on to the next poll; in a const lambda std::move would copy
    // it.
    QTimer::singleShot(kPollMs, [objectName, step = std::move(step), clock]() mutable {
        Poll(objectName, std::move(step), clock);
    });
}

}  // namespace

void WhenModal(const QString& objectName, std::function<void(QWidget*)> step) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QTimer::singleShot(0, [objectName, step = std::move(step), clock]() mutable {
        Poll(objectName, std::move(step), clock);
    });
}

void AnswerMessageBox(const QString& button, std::string* text) {
    WhenModal("messagebox", [button, text](QWidget* top) {
        auto* box = qobject_cast<QMessageBox*>(top);
        ASSERT_NE(box, nullptr);
        if (text) *text = kv::text::FromQString(box->text());
        auto* b = box->findChild<QAbstractButton*>(button);
        if (!b) {
            ADD_FAILURE() << "message box has no button " << button.toStdString();
            // Closes the box, since the run it blocks would otherwise not return.
            box->reject();
            return;
        }
        b->click();
    });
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

}  // namespace kvtest
