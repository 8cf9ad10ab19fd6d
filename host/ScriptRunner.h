// Runs an automation script while the module's export is running. The export blocks in its
// dialogs' modal loops, so the runner works from timers started before the call: each
// action runs when its window is there (up to 10 s), and an action whose input opens a modal
// window has the next action already scheduled, to run inside that window's loop. While the
// module's database work runs off the UI thread (kv::ui::WorkPending), no action runs and no
// action's time runs: the runner waits for it first, as a cashier waits for the window.
//
// Output (UTF-8, one line each): on `out`, "message: TEXT" for every message box that opens
// and the lines of `dump`; on `err`, "script error: line N: REASON" for the first failure. After a
// failure, and when the script ends while a module window stays open, every module window is
// closed with cancel (the close box: the cancel command; a message box's escape button), so
// that the export returns.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "host/Script.h"

namespace kv::host {

class ScriptRunner {
  public:
    explicit ScriptRunner(std::vector<ScriptAction> actions, FILE* out = stdout,
                          FILE* err = stderr);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // REQUIRES: a QApplication; called before the export, on its thread.
    void Start();
    // After the export returned: true when every action ran and no window was left open.
    // Reports an action the module never got to ("the module returned before ...").
    bool Finish();

    static constexpr int kActionTimeoutMs = 10000;
    // The script's end: module windows still open this long count as left open.
    static constexpr int kSettleMs = 1000;
    // Closing after a failure: the close box first, then the window is ended outright.
    static constexpr int kCloseGraceMs = 1000;
    static constexpr int kCloseGiveUpMs = 20000;

  private:
    enum class Phase { Running, Ending, Closing };

    void Schedule(int ms);
    void Tick();
    void RunNext();
    void CheckEnd();
    void CloseStep();
    void Fail(int line, const QString& reason);
    void Print(const QString& line);
    void PrintError(const QString& line);

    std::vector<ScriptAction> actions_;
    FILE* out_;
    FILE* err_;
    QObject timers_;  // owns the pending timers: they die with the runner
    std::size_t next_ = 0;
    bool tried_ = false;  // the next action has been tried (its clock runs)
    QElapsedTimer actionClock_;
    QElapsedTimer phaseClock_;
    QElapsedTimer closeClock_;
    Phase phase_ = Phase::Running;
    bool failed_ = false;
    bool tickPending_ = false;
    QPointer<QWidget> dialog_;
    QPointer<QWidget> closing_;
};

}  // namespace kv::host
