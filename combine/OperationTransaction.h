// OperationTransaction: how an operation of the engine (a merge, the reversal of a receipt)
// runs its one transaction on the update connection, the same for every operation:
//   1. the connection is made ready (CDatabase::PrepareForOperation): opened again when a
//      failure on it or on its partner found the session lost, checked with one round trip
//      when it lay idle;
//   2. the transaction is begun;
//   3. the operation's steps run;
//   4. when they are done the transaction is committed; on every other way out the guard rolls
//      it back (the steps' record sets are closed by then: they live inside Steps);
//   5. when the connection was lost during the commit (its outcome not known), the operation
//      looks on the connection opened again whether its writes are in the database
//      (LookAfterLostCommit: for a bounded time, while a standby may be taking over).
// When the session turns out lost at the begin or at the operation's first statement, nothing
// was written (the server rolls back what a lost session left open): the operation is undone
// in memory (Again) and runs once more from 1, so that the first merge after a restart, a
// terminated session or a failover succeeds. A loss after that fails the operation; so does one
// of an operation its watcher interrupted (the cashier's Cancel, the deadline: the fault then
// carries Category::Cancelled or ::NotAnswering, kv::db::AsInterruption) or one on a server
// that is unreachable (CDatabase::IsUnreachable), where the next try would wait as long.
// A Cancel or the deadline before the COMMIT refuses the COMMIT (the operation is rolled back);
// once the COMMIT is in flight a Cancel does nothing, and the deadline gives the connection up,
// which leaves the outcome to step 5.
// A database fault at any of 1 to 4 is refused in the operation's words (DatabaseFault), any
// other exception as unexpected; the error idiom is Result.h's.
#pragma once

#include <functional>
#include <string>

#include "combine/Result.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"

namespace kv::merge {

// Where a database fault came.
enum class TransactionStage { Reopen, Begin, Steps, Commit };

// What an operation gives the transaction that runs it.
class TransactionWork {
  public:
    virtual ~TransactionWork() = default;
    // The operation's reads and writes, inside the transaction; a refusal rolls it back.
    virtual Result Steps() = 0;
    // After the connection was lost during the commit (lost: its error, the transaction gone):
    // done when the operation's writes are in the database; otherwise the refusal says whether
    // nothing was written or the outcome is not known.
    virtual Result CheckLostCommit(const CDBException& lost) = 0;
    // The refusal of a database fault at stage.
    virtual Refusal DatabaseFault(TransactionStage stage, const CDBException& error) = 0;
    // The refusal of any other exception; what: its what(), nullptr for one that is no
    // std::exception.
    virtual Refusal Unexpected(const char* what) = 0;
    // Before the operation runs once more (its first statement found the session lost): puts
    // back in memory what the attempt changed, as before it. Default: nothing to put back.
    virtual void Again() {}
};

// Runs work's transaction on db as above. Done only when committed. Never throws.
// REQUIRES: db not in a transaction.
Result RunInTransaction(CDatabase& db, TransactionWork& work);

// For CheckLostCommit: opens db again, trying with growing pauses while the servers switch, and
// runs look (the operation's reads, in a transaction of its own) on it; a session lost again
// during look is tried again the same way. All of it within the outcome bound (Limits.h, about
// 90 s). progress, when given, shows `waiting` (GBK, such as "正在确认合帐结果…") and, while
// the servers switch, "数据库正在切换服务器" under it. Returns what look returns, or unknown(the
// last failure) when the bound runs out, a failure is no lost session, or the cashier cancels
// (CDatabase::RequestCancel: the looking ends). Never throws. The watcher's deadline gives way
// to the outcome bound from here on (CDatabase::BeginOutcomeCheck).
Result LookAfterLostCommit(CDatabase& db, kv::dialogs::WorkProgress* progress,
                           const std::string& waiting, const std::function<Result()>& look,
                           const std::function<Refusal(const CDBException&)>& unknown);

}  // namespace kv::merge
