#include "host/ScriptRunner.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "host/Actions.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PendingWork.h"
#include "platform/ui/Resource.h"

namespace kv::host {

ScriptRunner::ScriptRunner(std::vector<ScriptAction> actions, FILE* out, FILE* err)
    : actions_(std::move(actions)), out_(out), err_(err) {}

ScriptRunner::~ScriptRunner() {
    // The observer holds this, so it must not outlive the runner.
    kv::ui::SetMessageBoxObserver(nullptr);
}

void ScriptRunner::Print(const QString& line) {
    std::fputs(line.toUtf8().constData(), out_);
    std::fputc('\n', out_);
    // Flushed per line because CloseStep may leave through _Exit, which need not write out
    // buffered text.
    std::fflush(out_);
}

void ScriptRunner::PrintError(const QString& line) {
    std::fflush(out_);  // what came before the error is printed before it
    std::fputs(line.toUtf8().constData(), err_);
    std::fputc('\n', err_);
    std::fflush(err_);
}

void ScriptRunner::Start() {
    kv::ui::SetMessageBoxObserver([this](QMessageBox& box) {
        Print(QStringLiteral("message: ") + box.text());
        if (box.informativeText().isEmpty()) return;
        for (const QString& line : box.informativeText().split(QLatin1Char('\n'))) {
            Print(QStringLiteral("detail: ") + line);
        }
    });
    Schedule(0);
}

void ScriptRunner::Schedule(int ms) {
    // At most one tick is pending, and a request made meanwhile is dropped even if its delay is
    // shorter. The flag is cleared before Tick, so that a step can schedule the next tick before
    // it returns.
    if (tickPending_) return;
    tickPending_ = true;
    QTimer::singleShot(ms, &timers_, [this] {
        tickPending_ = false;
        Tick();
    });
}

void ScriptRunner::Tick() {
    switch (phase_) {
        case Phase::Running:
            RunNext();
            break;
        case Phase::Ending:
            CheckEnd();
            break;
        case Phase::Closing:
            CloseStep();
            break;
    }
}

void ScriptRunner::RunNext() {
    if (next_ >= actions_.size()) {
        phase_ = Phase::Ending;
        phaseClock_.start();
        CheckEnd();
        return;
    }
    // The module's work off the UI thread first, as a cashier waits for the window to answer:
    // the time waited counts for no action.
    if (kv::ui::WorkPending()) {
        tried_ = false;
        Schedule(20);
        return;
    }
    const ScriptAction& action = actions_[next_];
    const ActionDef* def = FindAction(action.name);
    if (!tried_) {
        tried_ = true;
        actionClock_.start();
    }
    bool advanced = false;
    const std::size_t index = next_;
    ActionContext context;
    context.dialog = &dialog_;
    context.waitedMs = actionClock_.elapsed();
    context.print = [this](const QString& line) { Print(line); };
    // Before an input that may open a modal window: move on, and have the next action run
    // from that window's loop.
    context.beforeInput = [this, &advanced, index] {
        if (advanced || next_ != index) return;
        advanced = true;
        ++next_;
        tried_ = false;
        Schedule(0);
    };
    const int line = action.line;
    Status status = def->run(action, context);
    switch (status) {
        case Status::Done:
            context.beforeInput();
            break;
        case Status::Wait:
            if (def->timed && context.waitedMs >= kActionTimeoutMs) {
                Fail(line, QStringLiteral("waited %1 s for %2")
                               .arg(kActionTimeoutMs / 1000)
                               .arg(context.reason));
            } else {
                Schedule(20);
            }
            break;
        case Status::Fail:
            Fail(line, context.reason);
            break;
    }
}

void ScriptRunner::CheckEnd() {
    QList<QWidget*> open = OpenWindows();
    if (open.isEmpty() || kv::ui::WorkPending()) {
        phaseClock_.restart();  // nothing open: the export is on its way back
    } else if (phaseClock_.elapsed() >= kSettleMs) {
        const int line = actions_.empty() ? 0 : actions_.back().line;
        Fail(line, QStringLiteral("the script ended while window %1 is open")
                       .arg(open.first()->objectName()));
        return;
    }
    Schedule(50);
}

void ScriptRunner::Fail(int line, const QString& reason) {
    if (failed_) return;
    failed_ = true;
    PrintError(QStringLiteral("script error: line %1: %2").arg(line).arg(reason));
    // Tick reads the phase when it fires, so a tick already pending for the next action closes
    // windows instead.
    phase_ = Phase::Closing;
    phaseClock_.start();
    Schedule(0);
}

void ScriptRunner::CloseStep() {
    QWidget* top = QApplication::activeModalWidget();
    if (!top) {
        QList<QWidget*> open = OpenWindows();
        top = open.isEmpty() ? nullptr : open.first();
    }
    if (!top) {
        Schedule(50);  // all closed: the export returns
        return;
    }
    if (kv::ui::WorkPending()) phaseClock_.restart();  // the work ends at its deadline
    if (phaseClock_.elapsed() > kCloseGiveUpMs) {
        PrintError(QStringLiteral("script error: the module's windows do not close"));
        std::_Exit(3);
    }
    if (top != closing_) {
        closing_ = top;
        closeClock_.start();
        top->close();  // the close box: a dialog's cancel command, a message box's escape
    } else if (kv::ui::WorkPending()) {
        // The module's work ends first (its dialog closes after it; a progress window's close
        // cancels it).
        closeClock_.start();
    } else if (closeClock_.elapsed() > kCloseGraceMs) {
        // It stayed open (its cancel refused): end its modal run outright.
        if (auto* dialog = qobject_cast<QDialog*>(top)) {
            dialog->done(IDCANCEL);
        } else {
            top->hide();
        }
        closeClock_.start();
    }
    Schedule(50);
}

bool ScriptRunner::Finish() {
    if (failed_) return false;
    // next_ is the first action not yet passed: with 3 actions and next_ at 1, the second one's
    // line is reported.
    if (next_ < actions_.size()) {
        failed_ = true;
        PrintError(
            QStringLiteral("script error: line %1: the module returned before this action ran")
                .arg(actions_[next_].line));
        return false;
    }
    return true;
}

}  // namespace kv::host
