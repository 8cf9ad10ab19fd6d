// OperationTransaction: how an operation of the engine (a merge, the reversal of a receipt)
// runs its one transaction on the update connection, the same for every operation:
//   1. a connection lost in an earlier failure is opened again;
//   2. the transaction is begun;
//   3. the operation's steps run;
//   4. when they are done the transaction is committed; on every other way out the guard rolls
//      it back (the steps' record sets are closed by then: they live inside Steps);
//   5. when the connection was lost during the commit (its outcome not known), the operation
//      looks on the connection opened again whether its writes are in the database.
// A database fault at any of 1 to 4 is refused in the operation's words (DatabaseFault), any
// other exception as unexpected; the error idiom is Result.h's.
#pragma once

#include "combine/Result.h"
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
};

// Runs work's transaction on db as above. Done only when committed. Never throws.
// REQUIRES: db not in a transaction.
Result RunInTransaction(CDatabase& db, TransactionWork& work);

}  // namespace kv::merge
