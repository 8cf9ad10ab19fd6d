// MergeRun: the merge's database work, without any widget. The merge dialog's OK command
// collects the ticked postings, asks the cashier, and then hands the connections, the host
// context, the account set and the postings to a MergeRun; this unit moves the picked postings
// batch by batch (receipt, rewrite as transferred, copy on the target, summary posting), keeps
// the source and target folios and profiles in step, and commits or rolls back the one
// transaction on the update connection.
//
// Statements: a batch's postings are locked and re-checked with one SELECT (WHERE Serial IN
// (...), at most CRecordset::kMaxSetRows a statement), rewritten with one UPDATE whose
// condition repeats the re-check and whose count of changed rows must be the batch's size, and
// copied with multi-row INSERTs in list order (the copies' serials ascend as listed); the
// receipt, the summary, the folios and the profiles take a statement each. The clock text of
// a rewrite is read once per statement.
//
// Concurrency: the moved postings, the folios and the profiles are read through dynasets inside
// the transaction, so the layer locks those rows until commit or rollback. A posting that
// another workstation has changed since it was listed (gone, no longer unsettled, another
// transaction code, amount, folio or account) fails the batch; two merges into one target
// folio serialize on its row, so both amounts count.
//
// Totals: the target's folio and profile take the sums of what the batches moved, from the
// stored amounts, not the ticked totals the grid showed. A picked or stored amount that is not
// a whole number of cents fails the merge.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/MergeAccount.h"
#include "dialogs/MergeReason.h"
#include "dialogs/TransItem.h"
#include "dialogs/WorkProgress.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "platform/db/Time.h"
#include "records/Codes.h"

class CFolioTbl;
class CGstProfileTbl;
class CReceiptTbl;
class CTransTbl;

// What the merge needs of the host context and the dialog's lookups.
struct MergeTarget {
    int32_t TargetAcct = 0, TargetRegister = 0, TargetAcctType = 0;
    std::string TargetFolio, Clerk;  // GBK
    CTime BusinessDate;
    std::string TargetRoom, TargetName;  // from the dialog's construction, GBK
};

class MergeRun {
  public:
    // Results of MergeFolioBatch, also as MergeRun::kBatchLast and so on.
    using BatchResult = kv::merge::BatchResult;
    using enum kv::merge::BatchResult;

    // REQUIRES: updateDb open, not in a transaction; queryDb, the dialog's
    // reading connection, is not used: the merge reads and writes on updateDb only.
    // All five outlive the MergeRun. accounts: Room and GstName are trimmed in place as
    // postings of the account are moved. postings: Picked marks the postings to move; it is
    // cleared on each posting moved.
    MergeRun(CDatabase& updateDb, CDatabase& queryDb, const MergeTarget& target,
             AccountSet& accounts, Postings& postings);
    ~MergeRun();

    // The merge after the cashier confirmed it: begin, folio/profile cursors, batches per account
    // in order, source folios and profiles, target folio and profile, commit or roll back. Returns
    // true only when committed. Never throws: a database error is a failed step (rolled back); the
    // error is traced (kv::trace) with its diagnostic records and kept in LastError().
    // tickedDebit/tickedCredit: the ticked totals as the selection summed them from the grid;
    // only checked to be finite (the target takes the moved sums).
    bool Execute(double tickedDebit, double tickedCredit);

    // Moves one batch of account accountIndex (the picked postings of its first remaining
    // folio letter). debit, credit: the batch's sums of charges and of credits (set to 0
    // first); letter: the batch's folio letter (emptied first). REQUIRES: inside the merge
    // transaction on updateDb. Never throws: a database error, a posting gone or no longer
    // unsettled, a blank folio letter or a write that reports no success return kBatchFailed
    // (the reason in LastError()); a batch moves whole or not at all, and Picked is cleared on
    // the postings of a moved batch only.
    BatchResult MergeFolioBatch(int accountIndex, double& debit, double& credit,
                                std::string& letter);

    // Where the merge reports its progress: postings moved of those picked, and the account
    // being moved, once per account and after each rewrite statement. A Step that returns
    // false fails the merge as cancelled (rolled back). nullptr (the default): no reports.
    // REQUIRES: progress outlives the MergeRun's Execute.
    void SetProgress(kv::dialogs::WorkProgress* progress) { progress_ = progress; }

    // Every column field but Serial and PosID, from source to destination.
    static void CopyTransFields(CTransTbl& destination, const CTransTbl& source);

    // Assigns the summary posting's fields on cursor, after AddNew.
    void FillCombRow(CTransTbl& cursor, double amount, int32_t receiptNo, int accountIndex,
                     const std::string& letter);

    // Why the last Execute failed (GBK/ASCII, for the trace and the tests); empty after success.
    const std::string& LastError() const { return lastError_; }
    // The same for the cashier: one line (GBK, dialogs/MergeReason.h); empty after success.
    const std::string& CashierReason() const { return reason_; }

  private:
    // One batch on its way: the picked postings of one account on one folio letter.
    struct Batch {
        explicit Batch(MergeAccount& a) : account(a) {}
        MergeAccount& account;
        std::string letter;
        std::vector<TransItem*> postings;  // in list order
        bool more = false;                 // picked postings on another letter remain
        double debit = 0, credit = 0;      // the listed amounts
        int32_t receiptNo = -1;
    };

    // Debit and credit sums moved.
    struct Moved {
        double debit = 0, credit = 0;
    };

    // The steps of the merge; each returns false after Fail.
    bool RunSteps();
    // Closes the record sets the batches keep (before the transaction ends).
    void EndBatches();
    bool MoveAccount(int accountIndex, CFolioTbl& folio, CGstProfileTbl& profile, Moved& total);
    bool UpdateSourceFolio(CFolioTbl& folio, int32_t gstAcct, const std::string& letter,
                           double debit, double credit);
    bool UpdateSourceProfile(CGstProfileTbl& profile, int32_t gstAcct, double net);
    bool UpdateTargetFolio(CFolioTbl& folio, const Moved& total);
    bool UpdateTargetProfile(CGstProfileTbl& guest, const Moved& total);
    BatchResult MoveBatch(int accountIndex, double& debit, double& credit, std::string& letter);
    // The steps of a batch; each returns false after Fail.
    bool PickBatch(int accountIndex, Batch& batch);  // false: the account has no picked posting
    bool CheckListed(Batch& batch);
    bool AddReceipt(CReceiptTbl& receipt, Batch& batch);
    bool RewriteAndCopy(CTransTbl& cursor, CTransTbl& copies, Batch& batch);
    void FillCopy(CTransTbl& copy, const CTransTbl& original, const MergeAccount& account,
                  int32_t receiptNo);
    bool AddSummary(CTransTbl& added, const Batch& batch, int accountIndex);
    bool CompleteReceipt(CReceiptTbl& receipt, const Batch& batch);
    // Reports the progress on account; false (after Fail) when the cashier cancelled.
    bool Report(const MergeAccount& account);
    // Record a failed step (the first one is kept) and return false. why: the technical text;
    // reason: the cashier's line, a write that was not done when empty.
    bool Fail(const std::string& why, const std::string& reason = {});
    bool DbFail(const char* step, const CDBException& error);
    // After the connection was lost during the commit: opens it again, waits for the target
    // folio's row (held by the lost transaction until the server has ended it) and looks for
    // the receipts the merge added. True when they are all there (committed); otherwise Fail, with
    // the outcome known (none there) or unknown (no connection, or only some there).
    bool CheckLostCommit(const std::string& why);
    // The cashier's line for a database error.
    static std::string DbReason(const CDBException& error);
    // A source account's reason: its room and name (and the folio letter) put in.
    std::string AccountReason(kv::merge::Reason reason, int32_t gstAcct,
                              const std::string& letter = {}) const;
    // A posting's reason: its room, description and amount put in.
    static std::string PostingReason(kv::merge::Reason reason, const TransItem& posting);
    // What the layer was doing and every diagnostic record, on one line.
    static std::string DbText(const CDBException& error);

    CDatabase& updateDb_;
    const MergeTarget& target_;
    AccountSet& accounts_;
    Postings& postings_;
    std::string lastError_;
    std::string reason_;
    kv::dialogs::WorkProgress* progress_ = nullptr;
    std::size_t picked_ = 0, moved_ = 0;  // postings, for progress_
    // By account index, where its postings begin: where the next batch's search starts.
    std::map<int, std::size_t> scanFrom_;
    struct BatchSets;
    std::unique_ptr<BatchSets> sets_;  // from the first batch to EndBatches
    // The receipts the batches completed, for the check after a lost commit.
    struct AddedReceipt {
        int32_t number = 0, gstAcct = 0;
        long long cents = 0;
    };
    std::vector<AddedReceipt> receipts_;
};
