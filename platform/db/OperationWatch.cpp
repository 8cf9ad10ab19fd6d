#include "platform/db/OperationWatch.h"

#include "platform/db/Limits.h"
#include "platform/text/Trace.h"

namespace kv::db {

namespace {

using std::chrono::milliseconds;

// A statement waiting for locks is given up only once the lock limit has passed by this much
// without an answer: the server ends such a wait itself at the limit.
constexpr milliseconds kLockAnswerMs{2000};
// A call of the outcome check that outlasts the outcome bound by this much is given up.
constexpr milliseconds kOutcomeAnswerMs{2000};

}  // namespace

milliseconds OperationWatch::DefaultDeadline() {
    return milliseconds(OperationDeadlineMs());
}

OperationWatch::OperationWatch(std::vector<CDatabase*> connections, milliseconds deadline)
    : connections_(std::move(connections)), deadline_(Clock::now() + deadline) {
    for (CDatabase* db : connections_) db->StartWatch();
}

OperationWatch::~OperationWatch() {
    if (helper_.joinable()) helper_.join();
}

bool OperationWatch::MayCancel() const {
    for (CDatabase* db : connections_)
        if (db->CurrentActivity().committing) return false;
    return true;
}

bool OperationWatch::Cancel() {
    if (cancelled_) return true;
    bool accepted = true;
    for (CDatabase* db : connections_) accepted = db->RequestCancel() && accepted;
    if (!accepted) {
        kv::trace::Write(
            "db: Cancel while the commit is in flight: its outcome is told as it is\n");
        return false;
    }
    cancelled_ = true;
    cancelledAt_ = Clock::now();
    SendCancels();
    return true;
}

void OperationWatch::SendCancels() {
    if (helperSent_) return;
    helperSent_ = true;
    helperBusy_ = true;
    // The request itself from a thread of its own: it may wait for a server that does not
    // answer, and the watcher's thread must go on.
    helper_ = std::thread([this] {
        for (CDatabase* db : connections_) db->SendCancel();
        helperBusy_ = false;
    });
}

void OperationWatch::Tick() {
    const Clock::time_point now = Clock::now();
    if (!expired_ && now >= deadline_) {
        expired_ = true;
        kv::trace::Write("db: the operation's deadline has passed\n");
        for (CDatabase* db : connections_) db->Expire();
    }
    for (CDatabase* db : connections_) TickOne(*db, now);
}

void OperationWatch::TickOne(CDatabase& db, Clock::time_point now) {
    const CDatabase::Activity a = db.CurrentActivity();
    const bool graceOver =
        cancelled_ && now - cancelledAt_ >= milliseconds(kCancelGraceMs) && !a.committing;
    if (a.checkingOutcome) {
        // The outcome check has a bound of its own; a Cancel ends it (unknown).
        if (a.inCall && a.outcomeFor >= milliseconds(OutcomeCheckMs()) + kOutcomeAnswerMs)
            db.Abandon(CDatabase::Interruption::NotAnswering);
        else if (graceOver && (a.inCall || helperBusy_))
            db.Abandon(CDatabase::Interruption::Cancelled);
        return;
    }
    if (graceOver && (a.inCall || helperBusy_)) {
        // The statement did not end within a second of the Cancel.
        db.Abandon(CDatabase::Interruption::Cancelled);
        return;
    }
    if (!expired_ || !a.inCall) return;
    if (a.mayWaitForLocks && a.callFor < milliseconds(LockWaitMs()) + kLockAnswerMs) return;
    // Without a socket to shut down (SQLite: no server; or none known), the driver is asked to
    // cancel instead.
    if (!db.Abandon(CDatabase::Interruption::NotAnswering)) SendCancels();
}

OperationWatch::Waiting OperationWatch::WaitingFor(milliseconds after) const {
    Waiting waiting = Waiting::Nothing;
    for (CDatabase* db : connections_) {
        const CDatabase::Activity a = db->CurrentActivity();
        if (a.checkingOutcome || !a.inCall || a.callFor < after) continue;
        const bool locks = a.mayWaitForLocks && !a.unacknowledged &&
                           a.callFor < milliseconds(LockWaitMs()) + kLockAnswerMs;
        if (!locks) return Waiting::Server;
        waiting = Waiting::OtherWorkstation;
    }
    return waiting;
}

}  // namespace kv::db
