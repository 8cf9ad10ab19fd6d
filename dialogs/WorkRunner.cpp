#include "dialogs/WorkRunner.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dialogs/ProgressWindow.h"
#include "module/HostContext.h"
#include "platform/db/Exception.h"
#include "platform/db/Operation.h"
#include "platform/db/OperationWatch.h"
#include "platform/text/Gbk.h"
#include "platform/text/NumericLocale.h"
#include "platform/text/Trace.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PendingWork.h"
#include "platform/ui/WaitCursor.h"

namespace kv::dialogs {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the UI thread looks at the work: the watch's deadlines and the progress window.
constexpr int kTickMs = 20;
// A call to the server that has lasted this long is named in the progress window as a wait,
// and the window shows by then whatever the work reported.
constexpr milliseconds kWaitNamedAfter{1000};

struct StepReport {
    std::size_t done = 0, total = 0;
    std::string what;
};

// What the worker reports, kept for the UI thread, which shows it at its next look.
class Reports : public WorkProgress {
  public:
    explicit Reports(milliseconds delay) : delay_(delay), start_(Clock::now()) {}

    bool Step(std::size_t done, std::size_t total, const std::string& what) override {
        std::lock_guard lock(m_);
        latest_ = StepReport{done, total, what};
        // The window shows the first report after the delay, as the work reached it.
        if (!first_ && Clock::now() - start_ >= delay_) first_ = latest_;
        note_.clear();
        return !cancelled_.load();
    }
    void Note(const std::string& text) override {
        std::lock_guard lock(m_);
        note_ = text;
        noted_ = true;
    }
    void Cancel() { cancelled_ = true; }

    struct Seen {
        std::optional<StepReport> step;  // to show now
        std::string note;
        bool reported = false;  // anything after the delay (a step or a note)
    };
    // shown: whether the window has shown before; the first time, the first report after the
    // delay.
    Seen Take(bool shown) {
        std::lock_guard lock(m_);
        Seen seen;
        seen.step = !shown && first_ ? first_ : latest_;
        seen.note = note_;
        seen.reported = first_.has_value() || noted_;
        return seen;
    }

  private:
    const milliseconds delay_;
    const Clock::time_point start_;
    std::mutex m_;
    std::optional<StepReport> first_, latest_;
    std::string note_;
    bool noted_ = false;
    std::atomic<bool> cancelled_{false};
};

std::string WaitingText(kv::db::OperationWatch::Waiting waiting) {
    switch (waiting) {
        case kv::db::OperationWatch::Waiting::OtherWorkstation:
            return kv::text::Gbk("等待其他工作站释放帐户…");
        case kv::db::OperationWatch::Waiting::Server:
            return kv::text::Gbk("正在等待数据库服务器…");
        case kv::db::OperationWatch::Waiting::Nothing:
            break;
    }
    return "";
}

// Marks the dialog's work for its lifetime (its controls disabled, a close deferred).
class DialogBusy {
  public:
    explicit DialogBusy(CDialog* dialog) : dialog_(dialog) {
        if (dialog_) dialog_->BeginWork();
    }
    ~DialogBusy() {
        if (dialog_) dialog_->EndWork();
    }
    DialogBusy(const DialogBusy&) = delete;
    DialogBusy& operator=(const DialogBusy&) = delete;

  private:
    CDialog* dialog_;
};

// The worker thread, joined on every way out.
class Worker {
  public:
    template <class F>
    explicit Worker(F&& body) : thread_(std::forward<F>(body)) {}
    ~Worker() { Join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::thread thread_;
};

}  // namespace

WorkEnd RunWork(CDialog* dialog, const WorkWindow& window,
                const std::function<void(WorkProgress& progress)>& work) {
    if (!dialog) dialog = CDialog::Running();
    std::vector<CDatabase*> connections;
    if (UpdateDb()) connections.push_back(UpdateDb());
    if (QueryDb() && QueryDb() != UpdateDb()) connections.push_back(QueryDb());

    CWaitCursor waitCursor;
    kv::ui::PendingWork pending;
    DialogBusy busy(dialog);
    ProgressWindow progress(dialog ? dialog->Window() : nullptr, window.heading, window.unit,
                            window.cancellable);
    Reports reports(ProgressWindow::Delay());
    kv::db::OperationWatch watch(connections);
    QEventLoop loop;
    QObject wake;  // the worker's "done" arrives through it; gone with this call
    std::exception_ptr error;
    std::atomic<bool> done{false};
    const Clock::time_point start = Clock::now();

    Worker worker([&] {
        {
            kv::text::CNumericLocale numeric;
            try {
                work(reports);
            } catch (...) {
                error = std::current_exception();
            }
            // A connection given up is freed by its own thread, once its blocked call returned.
            for (CDatabase* db : connections) {
                try {
                    db->CloseAbandoned();
                } catch (const std::exception& e) {
                    kv::trace::Write(std::string("db: closing a connection given up: ") + e.what() +
                                     "\n");
                }
            }
        }
        done = true;
        QMetaObject::invokeMethod(
            &wake, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });

    const auto finished = [&] { return done.load() && !watch.CancelInFlight(); };
    const auto look = [&] {
        watch.Tick();
        const milliseconds elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        const Reports::Seen seen = reports.Take(progress.Shown());
        const std::string waiting = WaitingText(watch.WaitingFor(kWaitNamedAfter));
        if (seen.step) progress.SetStep(seen.step->done, seen.step->total, seen.step->what);
        progress.SetNote(seen.note);
        progress.SetWaiting(waiting);
        progress.SetCancelEnabled(window.cancellable && !watch.Cancelled() && watch.MayCancel());
        // A delay of 0 (tests) shows the window of all work that reported, however short.
        const bool instant = ProgressWindow::Delay().count() == 0;
        if (!progress.Shown() && (!finished() || instant) && elapsed >= ProgressWindow::Delay() &&
            (seen.reported || !waiting.empty() || elapsed >= kWaitNamedAfter))
            progress.Show();
        if (progress.TakeCancel() && watch.Cancel()) reports.Cancel();
        if (finished()) loop.quit();
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &wake, look);
    tick.start(kTickMs);
    while (!finished()) loop.exec();
    tick.stop();
    look();  // what the work reported last
    worker.Join();

    WorkEnd end;
    for (CDatabase* db : connections)
        if (end.interruption == CDatabase::Interruption::None)
            end.interruption = db->GetInterruption();
    if (error) std::rethrow_exception(error);
    return end;
}

void RunReadsOffUi(CDialog* dialog, const std::string& heading,
                   const std::function<void(CDatabase& queryDb)>& reads) {
    CDatabase* query = QueryDb();
    if (!query) throw std::logic_error("the dialog's reads: no open connections");
    RunWork(dialog, {heading, "", false},
            [&](WorkProgress&) { kv::db::RunReads(*query, [&] { reads(*query); }); });
}

std::string ReadPreviewOffUi(
    CDialog* dialog, const std::string& heading, const char* who,
    const std::function<std::vector<std::string>(CDatabase& queryDb)>& lines) {
    CDatabase* query = QueryDb();
    if (!query) throw std::logic_error("the preview's reads: no open connections");
    std::string preview;
    const auto fill = [&] {
        preview.clear();
        for (const std::string& line : lines(*query))
            preview += (preview.empty() ? "" : "\n") + line;
    };
    RunWork(dialog, {heading, "", false}, [&](WorkProgress&) {
        try {
            query->PrepareForOperation();
            fill();
            if (query->IsMarkedLost() && query->PrepareForOperation()) fill();
        } catch (const CDBException& e) {
            kv::trace::Write(std::string(who) + ": the preview's balances: " + e.what() + "\n");
            if (preview.empty()) fill();
        }
    });
    return preview;
}

}  // namespace kv::dialogs
