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
// adds their copies (a split one followed by its remainder), each read from its posting in the
// statement, and the summaries of the batches that end in the chunk, in that order (the copies'
// serials ascend as their originals' do, each batch's summary after its copies), and one UPDATE
// that rewrites them, each only while it still holds what was re-checked, which must change every
// one; then the receipts completed in one UPDATE. The clock text of a rewrite is read once per
// statement.
//
// Splits (SplitPart.h): a posting whose Part is a true part moves as a whole original all the
// same (re-checked and rewritten as listed), its copy carries the part, and a remainder posting
// follows the copy in the same INSERT ... SELECT: read from the original too, with the rest of
// the three amounts, open, and the receipt in TxfrReceipt. The batch's sums, and so the summary,
// the receipt and every balance, count the part. The proportional amounts come from the locked
// rows, in whole cents, each within its column: the foreign and memo amounts of a chunk's split
// postings in one SELECT after the lock (CTransSplitTbl), which a chunk without one skips.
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
#include <unordered_map>
#include <utility>
#include <vector>

#include "combine/MergeAccount.h"
#include "combine/MergeTarget.h"
#include "combine/Result.h"
#include "combine/SplitPart.h"
#include "combine/TransItem.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"

class CReceiptTbl;
class CTransCheckTbl;
class CTransSplitTbl;
class CTransTbl;

// One batch on its way: the picked postings of one account on one folio letter.
struct MergeBatch {
    MergeBatch(MergeAccount& a, int index) : account(a), accountIndex(index) {}
    MergeAccount& account;
    int accountIndex;
    std::string letter;
    std::vector<TransItem*> postings;  // by Serial
    bool more = false;                 // picked postings on another letter remain
    long long debit = 0, credit = 0;   // the amounts moved (a split's part), in cents
    std::size_t splits = 0;            // postings moved in part: each adds a remainder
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
    // cents, a split's part within its posting's amount; sums the debit and credit it moves
    // (the parts of the split ones), exactly, and refuses a net that the summary's and the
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
    // A chunk's split postings, by their place in it (from its first): their pieces.
    using ChunkSplits = std::unordered_map<std::size_t, kv::merge::SplitPieces>;
    struct BatchSets;
    // The ranges of the amount columns a batch reads and writes, read once per connection.
    struct Ranges;
    const Ranges& AmountRanges();

    kv::merge::Result AddReceipts(CReceiptTbl& receipt, MergePlan& plan);
    // One chunk of the plan's postings (first to end, in plan order): locked and re-checked,
    // copied (with the summaries of the batches that end in it) and rewritten.
    kv::merge::Result MoveChunk(const Chunk& postings, std::size_t first, std::size_t end);
    // The rows of the chunk as the dynaset read them, in chunk order (after the re-check), and
    // the pieces of its split postings from the rows as locked.
    kv::merge::Result LockAndCheck(CTransCheckTbl& check, const Chunk& postings, std::size_t first,
                                   std::size_t end, std::vector<long>& rows, ChunkSplits& splits);
    // The pieces of the chunk's split postings (none: nothing read), their foreign and memo
    // amounts read in one SELECT after the lock.
    kv::merge::Result ReadSplits(const Chunk& postings, std::size_t first, std::size_t end,
                                 ChunkSplits& splits);
    // The pieces of a split posting from its locked row: the foreign and memo amounts whole
    // cents within their columns (NULL stays NULL), shared by the part.
    kv::merge::Result SplitOf(const TransItem& posting, const CTransSplitTbl& row,
                              kv::merge::SplitPieces& pieces);
    kv::merge::Result AddCopies(CTransCheckTbl& check, CTransTbl& added, const Chunk& postings,
                                std::size_t first, std::size_t end, const std::vector<long>& rows,
                                const ChunkSplits& splits);
    kv::merge::Result Rewrite(CTransCheckTbl& check, const Chunk& postings, std::size_t first,
                              std::size_t end, const std::vector<long>& rows);
    // Why a chunk's copies, remainders and summaries came out short by `added` rows: the batch
    // whose copy, remainder or summary is missing, as the rows in the transaction show.
    std::string MissingCopy(const Chunk& postings, std::size_t first, std::size_t end, long added);
    kv::merge::Result CompleteReceipts(CReceiptTbl& receipt, const MergePlan& plan);
    void FillCopy(CTransTbl& copy, const CTransCheckTbl& original, const MergeAccount& account,
                  int32_t receiptNo);
    // A split's two pieces: the copy's amounts, and the remainder's columns over the original's.
    static void FillCopyAmounts(CTransTbl& copy, const kv::merge::SplitPieces& pieces);
    static void FillRemainder(CTransTbl& remainder, const kv::merge::SplitPieces& pieces,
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
