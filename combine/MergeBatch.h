// MergeBatches: the batches of a merge, without any widget. A batch is the picked postings of
// one source account on one folio letter, moved under one new receipt: each posting rewritten
// as transferred and copied onto the target, the batch closed on its source by one settled
// summary posting. MergeRun plans and moves them inside its transaction and then changes the
// balances (Balances.h).
//
// Statements: the batches of a whole merge are written together, each step for many rows in a
// few statements (Recordset.h's set-based writes, at most CRecordset::kMaxSetRows rows a
// statement): every batch's receipt in one multi-row INSERT that returns their numbers; then,
// per chunk of postings in plan order (the batches in list order, each batch's postings by
// Serial), one SELECT WHERE Serial IN (...) that locks and re-checks them (the re-checked
// columns, the texts a copy takes, the columns the rewrite sets), one INSERT ... SELECT that
// adds their copies, each read from its posting in the statement, and the summaries of the
// batches that end in the chunk, in that order (the copies' serials ascend as their originals'
// do, each batch's summary after its copies), and one UPDATE that
// rewrites them, each only while it still holds what was re-checked, which must change every
// one; then the receipts completed in one UPDATE. The clock text of a rewrite is read once per
// statement.
//
// Concurrency: the moved postings are read through a dynaset inside the transaction, so the
// layer locks them until commit or rollback. A posting that another workstation has changed
// since it was listed (gone, no longer unsettled, another transaction code, amount, folio or
// account) fails the merge.
//
// Errors (Result.h): a refusal for what the postings or the database's answers do not allow;
// a database error throws CDBException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combine/MergeAccount.h"
#include "combine/MergeTarget.h"
#include "combine/Result.h"
#include "combine/TransItem.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"

class CReceiptTbl;
class CTransCheckTbl;
class CTransTbl;

// One batch on its way: the picked postings of one account on one folio letter.
struct MergeBatch {
    MergeBatch(MergeAccount& a, int index) : account(a), accountIndex(index) {}
    MergeAccount& account;
    int accountIndex;
    std::string letter;
    std::vector<TransItem*> postings;  // by Serial
    bool more = false;                 // picked postings on another letter remain
    long long debit = 0, credit = 0;   // the listed amounts, in cents
    int32_t receiptNo = -1;
};
using MergePlan = std::vector<MergeBatch>;

// A receipt the batches completed, for the check after a lost commit.
struct AddedReceipt {
    int32_t number = 0, gstAcct = 0;
    long long cents = 0;
};

class MergeBatches {
  public:
    // All four outlive the object (as MergeRun's). accounts: Room and GstName are trimmed in
    // place as postings of the account are moved.
    MergeBatches(CDatabase& updateDb, const MergeTarget& target, AccountSet& accounts,
                 Postings& postings);
    ~MergeBatches();

    // Where the progress goes: postings moved of those picked, and the account being moved,
    // once per account before anything is written and after each rewrite statement. nullptr:
    // no reports. REQUIRES: progress outlives the merge.
    void SetProgress(kv::dialogs::WorkProgress* progress) { progress_ = progress; }

    // Before a merge: forgets what the last one planned and added, and counts the picked
    // postings.
    void Start();
    // Every account's batches in AccountSet order, each checked as listed, before anything is
    // written; Picked is cleared on the postings planned (Planned() names them). Refused when
    // a batch does not pass its check, or the cashier cancelled.
    kv::merge::Result Plan(MergePlan& plan);
    // The picked postings of account accountIndex on its first remaining folio letter into
    // batch; false when the account has none picked.
    bool Pick(int accountIndex, MergeBatch& batch);
    // A batch's postings as listed: a folio letter, amounts the TRANS column holds in whole
    // cents; sums its debit and credit, exactly, and refuses a net that the summary's and the
    // receipt's amount columns cannot hold. REQUIRES: updateDb open (the columns' ranges).
    kv::merge::Result CheckListed(MergeBatch& batch);
    // The receipts, the postings and the summaries of the plan's batches, and the receipts
    // completed. REQUIRES: inside the merge transaction on updateDb.
    kv::merge::Result Move(MergePlan& plan);
    // Closes the record sets the batches keep from one Move to the next (before the
    // transaction ends).
    void End();

    // Assigns the summary posting's fields on cursor, after AddNew; amount in cents.
    void FillCombRow(CTransTbl& cursor, long long amount, int32_t receiptNo, int accountIndex,
                     const std::string& letter);

    // The postings the last Plan cleared Picked on.
    const std::vector<TransItem*>& Planned() const { return planned_; }
    // The receipts completed since Start.
    const std::vector<AddedReceipt>& Receipts() const { return receipts_; }

  private:
    using Chunk = std::vector<std::pair<MergeBatch*, TransItem*>>;
    struct BatchSets;
    // The ranges of the amount columns a batch reads and writes, read once per connection.
    struct Ranges;
    const Ranges& AmountRanges();

    kv::merge::Result AddReceipts(CReceiptTbl& receipt, MergePlan& plan);
    // One chunk of the plan's postings (first to end, in plan order): locked and re-checked,
    // copied (with the summaries of the batches that end in it) and rewritten.
    kv::merge::Result MoveChunk(const Chunk& postings, std::size_t first, std::size_t end);
    // The rows of the chunk as the dynaset read them, in chunk order (after the re-check).
    kv::merge::Result LockAndCheck(CTransCheckTbl& check, const Chunk& postings, std::size_t first,
                                   std::size_t end, std::vector<long>& rows);
    kv::merge::Result AddCopies(CTransCheckTbl& check, CTransTbl& added, const Chunk& postings,
                                std::size_t first, std::size_t end, const std::vector<long>& rows);
    kv::merge::Result Rewrite(CTransCheckTbl& check, const Chunk& postings, std::size_t first,
                              std::size_t end, const std::vector<long>& rows);
    // Why a chunk's copies and summaries came out short by `added` rows: the batch whose copy
    // or summary is missing, as the rows in the transaction show.
    std::string MissingCopy(const Chunk& postings, std::size_t first, std::size_t end, long added);
    kv::merge::Result CompleteReceipts(CReceiptTbl& receipt, const MergePlan& plan);
    void FillCopy(CTransTbl& copy, const CTransCheckTbl& original, const MergeAccount& account,
                  int32_t receiptNo);
    // Reports the progress on account; refused when the cashier cancelled.
    kv::merge::Result Report(const MergeAccount& account);

    CDatabase& updateDb_;
    const MergeTarget& target_;
    AccountSet& accounts_;
    Postings& postings_;
    kv::dialogs::WorkProgress* progress_ = nullptr;
    std::size_t picked_ = 0, moved_ = 0;  // postings, for progress_
    // By account index, where its postings begin: where the next batch's search starts.
    std::map<int, std::size_t> scanFrom_;
    std::vector<TransItem*> planned_;
    std::unique_ptr<BatchSets> sets_;  // from the first Move to End
    std::unique_ptr<Ranges> ranges_;
    std::vector<AddedReceipt> receipts_;
};
