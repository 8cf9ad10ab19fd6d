// MergeRun: the merge's database work, without any widget. The merge dialog's OK command
// collects the ticked postings, asks the cashier, and then hands the connections, the host
// context, the account set and the postings to a MergeRun; this unit moves the picked postings
// batch by batch (receipt, rewrite as transferred, copy on the target, summary posting), keeps
// the source and target folios and profiles in step, and commits or rolls back the one
// transaction on the update connection.
//
// The batches and their statements are MergeBatch.h's; the balances of both sides
// Balances.h's; the transaction (a lost connection opened again, the check after a commit
// whose reply was lost) OperationTransaction.h's.
//
// Concurrency: the moved postings, the folios and the profiles are read through dynasets inside
// the transaction, so the layer locks those rows until commit or rollback. A posting that
// another workstation has changed since it was listed fails the merge; two merges into one
// target folio serialize on its row, so both amounts count.
//
// Totals: the target's folio and profile take the sums of what the batches moved, from the
// stored amounts, in whole cents, not the ticked totals the grid showed. A picked or stored
// amount that is not a whole number of cents fails the merge, and so does any amount read or
// written that its column cannot hold (AmountRange.h).
#pragma once

#include <cstdint>
#include <string>

#include "combine/Balances.h"
#include "combine/MergeAccount.h"
#include "combine/MergeBatch.h"
#include "combine/MergeTarget.h"
#include "combine/OperationTransaction.h"
#include "combine/Result.h"
#include "combine/TransItem.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "records/Codes.h"

class CTransTbl;

class MergeRun : private kv::merge::TransactionWork {
  public:
    // Results of MergeFolioBatch, also as MergeRun::kBatchLast and so on.
    using BatchResult = kv::codes::BatchResult;
    using enum kv::codes::BatchResult;

    // REQUIRES: updateDb open, not in a transaction; queryDb, the dialog's
    // reading connection, is not used: the merge reads and writes on updateDb only.
    // All five outlive the MergeRun. accounts: Room and GstName are trimmed in place as
    // postings of the account are moved. postings: Picked marks the postings to move; it is
    // cleared on each posting moved.
    MergeRun(CDatabase& updateDb, CDatabase& queryDb, const MergeTarget& target,
             AccountSet& accounts, Postings& postings);
    ~MergeRun() override;

    // The merge after the cashier confirmed it: begin, batches per account in order, source
    // folios and profiles, target folio and profile, commit or roll back. Returns true only
    // when committed. Never throws: a database error is a failed step (rolled back); the
    // error is traced (kv::trace) with its diagnostic records and kept in LastError(). After a
    // failure the postings planned are picked again, as the cashier ticked them.
    // tickedDebit/tickedCredit: the ticked totals as the selection summed them from the grid;
    // only checked to be finite (the target takes the moved sums).
    bool Execute(double tickedDebit, double tickedCredit);

    // Moves one batch of account accountIndex (the picked postings of its first remaining
    // folio letter) with the statements of a whole merge: its receipt, its postings locked and
    // re-checked, copied and rewritten, its summary, its receipt completed (not its folio or
    // profile). debit, credit: the batch's sums of charges and of credits (set to 0 first);
    // letter: the batch's folio letter (emptied first). REQUIRES: inside the merge transaction
    // on updateDb. Never throws: a database error, a posting gone or no longer unsettled, a
    // blank folio letter or a write that reports no success return kBatchFailed (the reason in
    // LastError()); a batch moves whole or not at all, and Picked is cleared on the postings of
    // a moved batch only.
    BatchResult MergeFolioBatch(int accountIndex, double& debit, double& credit,
                                std::string& letter);

    // Where the merge reports its progress: postings moved of those picked, and the account
    // being moved, once per account before anything is written and after each rewrite
    // statement. A Step that returns
    // false fails the merge as cancelled (rolled back). nullptr (the default): no reports.
    // REQUIRES: progress outlives the MergeRun's Execute.
    // After a lost commit it shows "正在确认合帐结果…" while the outcome is looked for.
    void SetProgress(kv::dialogs::WorkProgress* progress) {
        progress_ = progress;
        batches_.SetProgress(progress);
    }

    // Assigns the summary posting's fields on cursor, after AddNew.
    void FillCombRow(CTransTbl& cursor, double amount, int32_t receiptNo, int accountIndex,
                     const std::string& letter);

    // Why the last Execute failed (GBK/ASCII, for the trace and the tests); empty after success.
    const std::string& LastError() const { return lastError_; }
    // The same for the cashier: one line (GBK, combine/Reason.h); empty after success.
    const std::string& CashierReason() const { return reason_; }

  private:
    // The transaction's steps (OperationTransaction.h): plan, move, the balances.
    kv::merge::Result Steps() override;
    // After the connection was lost during the commit: opens it again (for up to the outcome
    // bound, while a standby may be taking over), waits for the target folio's row (held by the
    // lost transaction until the server has ended it) and looks for the receipts the merge
    // added. Done when they are all there (committed); otherwise refused, with the outcome known
    // (none there) or unknown (no connection within the bound, or only some there).
    kv::merge::Result CheckLostCommit(const CDBException& lost) override;
    // The postings planned are picked again and the batches start afresh.
    void Again() override;
    kv::merge::Refusal DatabaseFault(kv::merge::TransactionStage stage,
                                     const CDBException& error) override;
    kv::merge::Refusal Unexpected(const char* what) override;

    kv::merge::Result UpdateBalances(const MergePlan& plan);
    kv::merge::Refusal BalanceRefusal(const kv::merge::BalanceMiss& miss) const;
    // Keeps the first refusal for LastError() and CashierReason(), and traces it.
    void Keep(const kv::merge::Refusal& refusal);
    // A database error while `step`.
    static kv::merge::Refusal DbRefusal(const char* step, const CDBException& error);
    // The cashier's line for a database error.
    static std::string DbReason(const CDBException& error);
    // A source account as a reason names it ("房间 101 张三"), and the target ("合帐目标 501
    // 王五").
    std::string AccountWords(int32_t gstAcct) const;
    std::string TargetWords() const;
    // A source account's reason: its room and name (and the folio letter) put in.
    std::string AccountReason(kv::merge::Reason reason, int32_t gstAcct,
                              const std::string& letter = {}) const;
    // What the layer was doing and every diagnostic record, on one line.
    static std::string DbText(const CDBException& error);

    CDatabase& updateDb_;
    const MergeTarget& target_;
    AccountSet& accounts_;
    MergeBatches batches_;
    kv::dialogs::WorkProgress* progress_ = nullptr;
    std::string lastError_;
    std::string reason_;
};
