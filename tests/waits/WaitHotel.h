// The merge dialog while the database waits, driven as a cashier drives it: a hotel of a few
// rooms (or of 10,000 postings) on a database of the test's choosing, the module state for the
// dialog, and what the test watches on the UI thread meanwhile.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/HostContext.h"
#include "module/ModuleState.h"
#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

class QProgressDialog;
class QTimer;

namespace waitstest {

// `rooms` rooms from 101, a guest in each with `postings` open charges of 10.00 (folio A, its
// Refer "p<room>-<n>") and the folio rows; a company 8001 with folio A as the merge's target.
// Opens the dialog's two connections (after the caller has set the environment they read) and
// makes them the module's.
class WaitHotel {
  public:
    WaitHotel(kvtest::TestDatabase& db, int rooms, int postings);
    ~WaitHotel();

    // The rooms as the room selection dialog hands them over ("101,102"), GBK.
    std::string RoomText() const;
    // Every row of the tables a merge writes: equal dumps mean nothing was written.
    std::string Books();
    // Postings moved by a merge (Settled 2).
    int Moved();
    // SQL that holds the target folio's row (SQLite: the database) for a second connection.
    std::string HoldTheTargetFolio() const;

    kvtest::TestDatabase& db;
    CDatabase update, query;
    HostContext host;

  private:
    int rooms_;
    std::unique_ptr<kv::module::ScopedModuleState> state_;
};

// The test's own timer on the UI thread, firing every 10 ms while it lives: whether the window
// kept answering (it fires only while the UI thread handles events).
class UiPulse : public QObject {
  public:
    UiPulse();
    ~UiPulse() override;
    int Fired() const { return fired_; }
    // The longest time between two firings (or since the start) so far.
    std::chrono::milliseconds LongestGap() const;
    void Restart();

  private:
    QTimer* timer_;
    int fired_ = 0;
    std::chrono::steady_clock::time_point last_;
    std::chrono::milliseconds longest_{0};
};

// Every text the progress windows show, in order, and the window that shows now.
class ProgressTexts : public QObject {
  public:
    ProgressTexts();
    ~ProgressTexts() override;
    const std::vector<std::string>& Texts() const { return texts_; }  // UTF-8
    bool Saw(const std::string& utf8) const;
    QProgressDialog* Showing() const;

  private:
    void Look();
    QTimer* timer_;
    std::vector<std::string> texts_;
};

// A message box as the test answered it: its text and informative text (UTF-8), and when it came.
struct Box {
    std::string text, detail;
    std::chrono::steady_clock::time_point at{};
    bool seen = false;
};
// Answers the next message box with `button` once it shows, after calling `before` (inside the
// box's run: the next steps may be queued from there).
void Answer(Box& box, const QString& button, std::function<void()> before = {});
// Calls `then` on the UI thread once `ready` holds (polled every 5 ms, at most 90 s).
void When(std::function<bool()> ready, std::function<void()> then);

// Presses "取消" of the progress window that shows (false when none shows or it is disabled).
bool PressCancel();
// Whether the progress window that shows can be cancelled now.
bool CancelEnabled();

}  // namespace waitstest
