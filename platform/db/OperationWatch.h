// OperationWatch: one operation of the dialogs (a merge, a reversal, a load) watched from the
// thread that waits for it, while the connections' own thread (the worker) runs it.
//
//   - the cashier's Cancel (Cancel): every connection refuses what the operation starts next,
//     and a helper thread of the watch sends SQLCancel for the statement in flight (never the
//     watcher's thread: psqlODBC's cancel request opens a connection of its own, with no
//     timeout, and waits for the server to close it). A statement that has not ended a second
//     after the Cancel is given up as at the deadline. Once the COMMIT is in flight a Cancel
//     does nothing: its outcome is told as it is.
//   - the deadline (Limits.h, about 90 s, shortened by the settings): from then on nothing new
//     starts, and a call still in flight is given up from the client side (CDatabase::Abandon:
//     its socket shut down). A statement that waits for another workstation's locks keeps its
//     own limit: it is given up only once the lock limit has passed without an answer. When
//     COMMIT was already sent, giving it up hands over to the outcome check of a lost commit,
//     whose own bound the watch then keeps (a call that outlasts it is given up too).
//   - what the work waits for, for the progress window (WaitingFor).
// A connection whose socket is not known cannot be given up: the driver is asked to cancel the
// call instead (SQLite's statement is interrupted), which may not end it; it then runs until the
// driver returns (a connect ends at libpq's connect_timeout), and WaitingFor says Server.
//
// Thread use: construct, Tick, Cancel and destroy on the watcher's thread; the connections'
// thread runs the operation meanwhile. Tick every few tens of milliseconds. The destructor joins
// the helper thread: no thread of the watch outlives it.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/db/Database.h"

namespace kv::db {

class OperationWatch {
  public:
    using Clock = std::chrono::steady_clock;
    // What the work waits for.
    enum class Waiting {
        Nothing,           // no call has lasted long yet, or the outcome check tells it itself
        OtherWorkstation,  // a statement that may wait for another workstation's locks
        Server,            // the server has not answered (or is not reached)
    };

    // Starts the operation on each connection (CDatabase::StartWatch); its deadline runs from
    // now. REQUIRES: the connections outlive the watch.
    explicit OperationWatch(std::vector<CDatabase*> connections,
                            std::chrono::milliseconds deadline = DefaultDeadline());
    ~OperationWatch();
    OperationWatch(const OperationWatch&) = delete;
    OperationWatch& operator=(const OperationWatch&) = delete;

    static std::chrono::milliseconds DefaultDeadline();

    // The cashier's Cancel. Returns false when it came too late to undo anything (the COMMIT is
    // in flight); a second Cancel does nothing more.
    bool Cancel();
    bool Cancelled() const { return cancelled_; }
    // Whether a Cancel could still undo the operation now (no COMMIT in flight).
    bool MayCancel() const;
    // The deadline, the second after a Cancel and the outcome bound, as above.
    void Tick();
    // What a call that has lasted at least `after` waits for.
    Waiting WaitingFor(std::chrono::milliseconds after) const;
    // The helper thread is still sending a cancel request.
    bool CancelInFlight() const { return helperBusy_.load(); }

  private:
    void TickOne(CDatabase& db, Clock::time_point now);
    // Starts the helper thread that sends SQLCancel for every connection's statement in flight
    // (once).
    void SendCancels();

    std::vector<CDatabase*> connections_;
    Clock::time_point deadline_;
    bool expired_ = false;
    bool cancelled_ = false;
    Clock::time_point cancelledAt_{};
    bool helperSent_ = false;
    std::atomic<bool> helperBusy_{false};
    std::thread helper_;
};

}  // namespace kv::db
