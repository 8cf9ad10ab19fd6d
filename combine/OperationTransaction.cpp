#include "combine/OperationTransaction.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include "platform/db/Limits.h"
#include "platform/db/Operation.h"
#include "platform/db/Transaction.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"

namespace kv::merge {

namespace {

bool OutcomeUnknown(const CDBException& error) {
    return error.GetCategory() == CDBException::Category::ConnectionLost ||
           error.GetCategory() == CDBException::Category::TransactionUnknown;
}

// Whether a loss before anything was written allows the operation to run once more: not when
// its watcher cancelled or gave it up, nor when the server is unreachable (the session timed
// out on a silent network: the next try would wait as long).
bool MayRunAgain(const CDatabase& db, const CDBException& error) {
    return OutcomeUnknown(error) && !db.IsUnreachable() &&
           db.GetInterruption() == CDatabase::Interruption::None;
}

}  // namespace

namespace {

// One run of steps 1 to 5. again: set when the session was lost before anything was written
// and first allows one more run.
Result Attempt(CDatabase& db, TransactionWork& work, bool first, bool& again) {
    Result result;
    std::optional<CDBException> lost;  // the commit's error, when its outcome is not known
    try {
        try {
            db.PrepareForOperation();
        } catch (const CDBException& e) {
            return work.DatabaseFault(TransactionStage::Reopen, kv::db::AsInterruption(db, e));
        }
        std::optional<kv::db::Transaction> transaction;
        try {
            transaction.emplace(db);
        } catch (const CDBException& e) {
            if (first && MayRunAgain(db, e)) {
                again = true;
                return result;
            }
            return work.DatabaseFault(TransactionStage::Begin, kv::db::AsInterruption(db, e));
        }
        result = work.Steps();
        if (result) {
            try {
                transaction->Commit();
            } catch (const CDBException& e) {
                // A commit given up at the deadline is one whose outcome is not known either.
                if (OutcomeUnknown(e))
                    lost = e;
                else
                    result =
                        work.DatabaseFault(TransactionStage::Commit, kv::db::AsInterruption(db, e));
            }
        }
    } catch (const CDBException& e) {
        // Only the first statement failed (psqlODBC sends the transaction's BEGIN with it):
        // nothing of the operation reached the database.
        if (first && MayRunAgain(db, e) && db.TransactionStatements() <= 1) {
            again = true;
            return {};
        }
        result = work.DatabaseFault(TransactionStage::Steps, kv::db::AsInterruption(db, e));
    } catch (const std::exception& e) {
        result = work.Unexpected(e.what());
    } catch (...) {
        result = work.Unexpected(nullptr);
    }
    // The transaction is gone with its connection: whether the commit took effect is read on
    // the connection opened again.
    if (lost) return work.CheckLostCommit(*lost);
    return result;
}

bool ServersSwitching(const CDBException& error) {
    for (const DiagnosticRecord& r : error.Records())
        if (CDBException::TellsOfServerSwitch(r)) return true;
    return false;
}

}  // namespace

Result RunInTransaction(CDatabase& db, TransactionWork& work) {
    bool again = false;
    Result result = Attempt(db, work, true, again);
    if (!again) return result;
    kv::trace::Write(
        "db: the session was lost at the operation's first statement, nothing written: running "
        "it once more\n");
    work.Again();
    return Attempt(db, work, false, again);
}

Result LookAfterLostCommit(CDatabase& db, kv::dialogs::WorkProgress* progress,
                           const std::string& waiting, const std::function<Result()>& look,
                           const std::function<Refusal(const CDBException&)>& unknown) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(kv::db::OutcomeCheckMs());
    // The operation's deadline hands over to the outcome bound; a Cancel from now on ends the
    // looking, and the outcome is then unknown.
    db.BeginOutcomeCheck();
    if (progress) progress->Note(waiting);
    const auto tell = [&](const CDBException& e) {
        if (progress)
            progress->Note(ServersSwitching(e)
                               ? waiting + "\n" + kv::text::Gbk("数据库正在切换服务器")
                               : waiting);
    };
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        try {
            db.ReopenPatiently(static_cast<int>(std::max<long long>(left.count(), 1)), tell);
            return look();
        } catch (const CDBException& e) {
            // Lost again while looking (a server that was about to go): once more, in time.
            if (!OutcomeUnknown(e) || db.CancelRequested() ||
                Clock::now() + std::chrono::milliseconds(250) >= until)
                return unknown(e);
            tell(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        } catch (const std::exception& e) {
            return unknown(CDBException(e.what(), {}));
        }
    }
}

}  // namespace kv::merge
