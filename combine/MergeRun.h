// MergeRun: the merge's database work, without any widget. The merge dialog's OK command
// collects the ticked postings, asks the cashier, and then hands the connections, the host
// context, the account set and the postings to a MergeRun; this unit moves the picked postings
// batch by batch (receipt, rewrite as transferred, copy on the target, summary posting), keeps
// the source and target folios and profiles in step, and commits or rolls back the one
// transaction on the update connection.
//
// Statements: the batches of the whole merge are written together, each step for many rows in
// a few statements (Recordset.h's set-based writes, at most CRecordset::kMaxSetRows rows a
// statement): every batch's receipt in one multi-row INSERT that returns their numbers; then,
// per chunk of postings in list order, one SELECT WHERE Serial IN (...) that locks and
// re-checks them (the re-checked columns, the texts a copy takes, the columns the rewrite
// sets), one INSERT ... SELECT that adds their copies, each read from its posting in the
// statement, and the summaries of the batches that end in the chunk, in list order (the
// copies' serials ascend as listed, each batch's summary after its copies), and one UPDATE that
// rewrites them, each only while it still holds what was re-checked, which must change every
// one; then the receipts completed in one UPDATE, the source folios and profiles each read in
// one SELECT and written in one UPDATE, the target folio and profile. The clock text of a
// rewrite is read once per statement.
//
// Concurrency: the moved postings, the folios and the profiles are read through dynasets inside
// the transaction, so the layer locks those rows until commit or rollback. A posting that
// another workstation has changed since it was listed (gone, no longer unsettled, another
// transaction code, amount, folio or account) fails the merge; two merges into one target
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

#include "combine/MergeAccount.h"
#include "combine/Reason.h"
#include "combine/TransItem.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "platform/db/Time.h"
#include "records/Codes.h"

class CFolioTbl;
class CGstProfileTbl;
class CReceiptTbl;
class CTransCheckTbl;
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
    using BatchResult = kv::codes::BatchResult;
    using enum kv::codes::BatchResult;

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
    void SetProgress(kv::dialogs::WorkProgress* progress) { progress_ = progress; }

    // Assigns the summary posting's fields on cursor, after AddNew.
    void FillCombRow(CTransTbl& cursor, double amount, int32_t receiptNo, int accountIndex,
                     const std::string& letter);

    // Why the last Execute failed (GBK/ASCII, for the trace and the tests); empty after success.
    const std::string& LastError() const { return lastError_; }
    // The same for the cashier: one line (GBK, combine/Reason.h); empty after success.
    const std::string& CashierReason() const { return reason_; }

  private:
    // One batch on its way: the picked postings of one account on one folio letter.
    struct Batch {
        Batch(MergeAccount& a, int index) : account(a), accountIndex(index) {}
        MergeAccount& account;
        int accountIndex;
        std::string letter;
        std::vector<TransItem*> postings;  // in list order
        bool more = false;                 // picked postings on another letter remain
        double debit = 0, credit = 0;      // the listed amounts
        int32_t receiptNo = -1;
    };
    using Plan = std::vector<Batch>;

    // Debit and credit sums moved.
    struct Moved {
        double debit = 0, credit = 0;
    };

    // The steps of the merge; each returns false after Fail.
    bool RunSteps();
    // Every account's batches in AccountSet order, each checked as listed, before anything is
    // written; Picked is cleared on the postings planned (and set again by Execute when the
    // merge does not go through).
    bool PlanBatches(Plan& plan);
    // Closes the record sets the batches keep (before the transaction ends).
    void EndBatches();
    // The receipts, the postings and the summaries of the batches, and the receipts completed.
    bool MoveBatches(Plan& plan);
    bool AddReceipts(CReceiptTbl& receipt, Plan& plan);
    // One chunk of the plan's postings (first to end, in plan order): locked and re-checked,
    // copied (with the summaries of the batches that end in it) and rewritten.
    bool MoveChunk(CTransCheckTbl& check, CTransTbl& added,
                   const std::vector<std::pair<Batch*, TransItem*>>& postings, std::size_t first,
                   std::size_t end);
    // Why a chunk's copies and summaries came out short by `added` rows: the batch whose copy
    // or summary is missing, as the rows in the transaction show.
    std::string MissingCopy(const std::vector<std::pair<Batch*, TransItem*>>& postings,
                            std::size_t first, std::size_t end, long added);
    bool CompleteReceipts(CReceiptTbl& receipt, const Plan& plan);
    bool UpdateSourceFolios(const Plan& plan);
    bool UpdateSourceProfiles(const Plan& plan, Moved& total);
    bool UpdateTargetFolio(CFolioTbl& folio, const Moved& total);
    bool UpdateTargetProfile(CGstProfileTbl& guest, const Moved& total);
    // The steps of a batch's planning; each returns false after Fail.
    bool PickBatch(int accountIndex, Batch& batch);  // false: the account has no picked posting
    bool CheckListed(Batch& batch);
    void FillCopy(CTransTbl& copy, const CTransCheckTbl& original, const MergeAccount& account,
                  int32_t receiptNo);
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
    // The postings planned by the last Execute, whose Picked it sets again when it fails.
    std::vector<TransItem*> planned_;
    struct BatchSets;
    std::unique_ptr<BatchSets> sets_;  // from the first batch to EndBatches
    // The receipts the batches completed, for the check after a lost commit.
    struct AddedReceipt {
        int32_t number = 0, gstAcct = 0;
        long long cents = 0;
    };
    std::vector<AddedReceipt> receipts_;
};
