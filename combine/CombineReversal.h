// CombineReversal: undoes one receipt of a merge, without any widget. The history dialog asks
// for the reason and the cashier's confirmation and then hands the update connection, the
// clerk, the business date and the reason to a CombineReversal.
//
// What a merge left for one receipt N (RECEIPT Invoice N, naming the source guest GstAcct and
// its folio Folio, the target by its kind's column TxfrGstAcct, TxfrGrpAcct or TxfrCompAcct and
// its folio TxfrFolio, and the batch's net Amount): the moved originals on the source
// (Settled 2, ReceiptNo N), their copies on the target (TxfrReceipt N, carrying the original's
// columns as they were before the move), the one summary posting on the source (code 191,
// ReceiptNo N, the net in Amount, ForeignAmount and MemoAmount), for each posting split
// (SplitPart.h) a remainder on the source (TxfrReceipt N too, told from a copy by its account:
// the source guest's, open on the receipt's stay and folio, right after its copy), and the
// balance changes of the source folio and profile and of the target folio and profile. Execute
// undoes all of it in one transaction on the update connection, after checking every row it
// writes against where the merge left it:
//   - every copy still open on the target as the receipt names it: the kind's account column,
//     TxfrFolio, and for a guest one stay of the target guest; with the code and amount it was
//     written with (amounts in whole cents within the column's range, AmountRange.h);
//   - every remainder still open on the receipt's guest, stay and folio, each after its copy;
//   - every original still transferred under N on the receipt's guest, folio and stay (the
//     summary's Register), each paired with its copy, and a split one with its remainder too
//     (ReversalPairing.h: copy and remainder add up to the original);
//   - exactly one summary, settled on the same guest, folio and stay, its amounts and the
//     receipt's equal to the copies' net;
// then:
//   - copies, remainders and summaries become void (Settled 4, VoidDate, VoidTime, VoidClerk);
//   - every original is open again with ReceiptNo, ReceiptDate, ReceiptTime and SettledClerk
//     as its copy carries them;
//   - the receipt's folios (Folio and TxfrFolio, never a row's) and the profiles of both sides
//     get the exact inverse of this receipt's debit and credit (summed in cents from its
//     copies' codes and amounts: a split's part), under the rules the merge applied;
//   - the receipt gets Canceled 1 and the Cxl* columns.
// Either all of it is committed or nothing is: a receipt already reversed, any row no longer
// where the merge left it (named), a folio or profile missing, an amount out of range, or any
// database error rolls back, and LastError() says why in one line. A connection lost before
// is opened again first; when it is lost during the commit, the receipt is read on the
// connection opened again to tell a reversal that took effect from one that did not.
//
// The pieces: the pairing of copies and originals (ReversalPairing.h, from the rows alone),
// the checks, the writes of the postings and the receipt, the balances (Balances.h, the
// merge's changes with the sign turned round) and the transaction (OperationTransaction.h).
//
// Concurrency: the receipt, the copies, the originals, the summaries, the folios and the
// profiles are read through dynasets inside the transaction, so the layer locks them until the
// end. Two reversals of one receipt serialize on the receipt's row and the second finds it
// cancelled; a merge moving a copy onward and a reversal serialize on the copy's row, and
// whichever comes second finds the copy no longer open; so on a remainder's row.
#pragma once

#include <cstdint>
#include <string>

#include "combine/Balances.h"
#include "combine/OperationTransaction.h"
#include "combine/Result.h"
#include "combine/ReversalPairing.h"
#include "combine/WorkProgress.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "platform/db/Time.h"

class CReceiptTbl;
class CTransTbl;

struct ReversalStamp {
    std::string Clerk;   // GBK: VoidClerk, CxlClk and the profiles' change clerk
    CTime BusinessDate;  // VoidDate, CxlDate and the profiles' change date
    std::string Reason;  // GBK: CxlReson, cut to the column's width at a character boundary
};

class CombineReversal : private kv::merge::TransactionWork {
  public:
    // REQUIRES: updateDb open, not in a transaction; both outlive the object.
    CombineReversal(CDatabase& updateDb, const ReversalStamp& stamp);
    ~CombineReversal() override;

    // Reverses receipt `receiptNo`. Returns true only when committed. Never throws: a database
    // error is a failure (rolled back), traced with its diagnostic records.
    bool Execute(int32_t receiptNo);

    // Where the reversal tells what it waits for: after a lost commit "正在确认撤销结果…" while
    // the outcome is looked for. nullptr (the default): nowhere. REQUIRES: progress outlives
    // Execute.
    void SetProgress(kv::dialogs::WorkProgress* progress) { progress_ = progress; }

    // Why the last Execute failed, one line for the cashier (GBK); empty after success.
    const std::string& LastError() const { return lastError_; }

    // The reason as it is written: trimmed and cut to the width of RECEIPT CxlReson.
    static std::string ReasonText(const std::string& reason);

  private:
    // What the steps read of the receipt, under its locks.
    struct Rows;

    // The transaction's steps (OperationTransaction.h): the checks, then the writes.
    kv::merge::Result Steps() override;
    // After the connection was lost during the commit: opens it again (for up to the outcome
    // bound, while a standby may be taking over) and reads the receipt. Done when it carries
    // this reversal's stamps (committed); otherwise refused.
    kv::merge::Result CheckLostCommit(const CDBException& lost) override;
    kv::merge::Refusal DatabaseFault(kv::merge::TransactionStage stage,
                                     const CDBException& error) override;
    kv::merge::Refusal Unexpected(const char* what) override;

    // The checks: the receipt in force; its summary; its copies open on the target, each
    // paired with its original; the amounts; every original paired, where the merge left it.
    kv::merge::Result CheckReceipt(CReceiptTbl& receipt, Rows& rows);
    kv::merge::Result ReadPostings(CTransTbl& cursor, Rows& rows);
    kv::merge::Result CheckSummary(Rows& rows);
    kv::merge::Result CheckCopies(Rows& rows);
    kv::merge::Result CheckCopyStay(Rows& rows, const kv::merge::ReversalPosting& copy);
    kv::merge::Result CheckRemainder(const Rows& rows, const kv::merge::ReversalPosting& remainder);
    kv::merge::Result CheckRemainders(const Rows& rows);
    kv::merge::Result CheckAmounts(Rows& rows);
    kv::merge::Result CheckOriginals(const Rows& rows);
    // The writes: copies, remainders and summaries void, originals open again, the balances,
    // the receipt cancelled.
    kv::merge::Result VoidCopiesAndSummaries(CTransTbl& cursor, const Rows& rows);
    kv::merge::Result ReopenOriginals(CTransTbl& cursor, const Rows& rows);
    kv::merge::Result UpdateBalances(const Rows& rows);
    kv::merge::Result CancelReceipt(CReceiptTbl& receipt);
    kv::merge::Refusal BalanceRefusal(const Rows& rows, const kv::merge::BalanceMiss& miss) const;

    // Keeps the refusal's line for LastError() and traces it.
    void Keep(const kv::merge::Refusal& refusal);

    CDatabase& updateDb_;
    const ReversalStamp& stamp_;
    int32_t receiptNo_ = 0;  // of the Execute running
    std::string clock_;      // the time of day of every stamp of one Execute
    kv::dialogs::WorkProgress* progress_ = nullptr;
    std::string lastError_;
};
