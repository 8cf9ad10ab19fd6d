// The cashier's reasons for a failed merge or reversal: one line each (GBK), shown as the
// informative text of "合帐失败!" or "撤销失败!". Separate from the technical texts of the
// traces (Refusal::why, MergeRun::LastError), which name rows by key; the merge's lines name
// postings by room and description and accounts by room and name, the reversal's postings by
// number, code, description and amount as the history lists them.
#pragma once

#include <string>
#include <vector>

namespace kv::merge {

enum class Reason {
    // The merge's.
    PostingChanged,        // {1} room, {2} description, {3} amount
    PostingWithoutFolio,   // {1} room, {2} description
    PostingAmountDamaged,  // {1} room, {2} description, {3} the stored amount
    FolioMissing,          // {1} room, {2} name, {3} folio letter
    ProfileMissing,        // {1} room, {2} name
    TargetFolioMissing,    // {1} account, {2} name, {3} folio letter
    TargetProfileMissing,  // {1} account, {2} name
    AmountOutOfRange,      // {1} room, {2} description, {3} amount: beyond the column
    BatchOutOfRange,       // {1} room, {2} name, {3} folio letter, {4} the batch's net
    SplitPartInvalid,      // {1} room, {2} description, {3} amount, {4} the part
    SplitAmountDamaged,    // {1} room, {2} description, {3} the column's word, {4} its amount
    NotWritten,            // a write the database reported as not done
    BalanceDamaged,        // a folio's or profile's amount reads as no finite number (both)
    BalanceOutOfRange,     // (both) {1} the row (who, which), {2} the column's word, {3} amount
    TotalsInvalid,
    OutcomeUnknown,            // {1} receipt numbers
    CommitLostNothingWritten,  // the check after a lost commit found none of the receipts
    DatabaseError,             // {1} the driver's line
    Unexpected,                // {1} what
    Cancelled,                 // the cashier pressed Cancel while the merge ran

    // The reversal's. A posting is named by {1} number, {2} code, {3} description, {4} amount.
    ReceiptMissing,                   // {1} receipt
    ReceiptReversed,                  // {1} receipt, {2} clerk, {3} date, {4} time of its reversal
    ReceiptWithoutCopies,             // {1} receipt
    CopyNotOpen,                      // a posting, {5} its state (StateWord)
    CopyNotOnTarget,                  // a posting, {5} the target account
    CopyChanged,                      // a posting
    CopyAmountNotNumber,              // a posting
    CopyAmountNotWholeCents,          // a posting
    CopyAmountOutOfRange,             // a posting
    ReceiptSumOutOfRange,             // {1} receipt, {2} the sum
    OriginalWithoutCopy,              // a posting
    OriginalNotMoved,                 // a posting, {5} its state
    OriginalMoved,                    // a posting, {5} where it is now
    SummaryMissing,                   // {1} receipt
    SummaryNotSingle,                 // {1} receipt, {2} how many
    SummaryNotSettled,                // a posting, {5} its state
    SummaryChanged,                   // a posting, {5} what differs
    ReceiptAmountChanged,             // {1} receipt, {2} its amount, {3} the copies' net
    RowGone,                          // {1} posting number
    RowNotVoided,                     // {1} posting number
    OriginalGone,                     // a posting
    OriginalNotReopened,              // a posting
    ReversalFolioMissing,             // {1} account, {2} folio letter
    ReversalFolioNotWritten,          // {1} account
    ReversalProfileMissing,           // {1} account
    ReversalProfileNotWritten,        // {1} account
    ReversalTargetFolioMissing,       // {1} account, {2} folio letter
    ReversalTargetFolioNotWritten,    // {1} account
    ReversalTargetProfileMissing,     // {1} 客人, 团体 or 单位 (ProfileWord), {2} account
    ReversalTargetProfileNotWritten,  // {1} as for ReversalTargetProfileMissing, {2} account
    ReceiptNotWritten,                // {1} receipt
    RemainderNotOpen,                 // a posting (the remainder), {5} its state
    RemainderMoved,                   // a posting (the remainder), {5} where it is now
    RemainderWithoutCopy,             // a posting (the remainder)
    SplitNotAddingUp,                 // a posting (the copy), {5} the remainder's number
    ReversalOutcomeUnknown,           // {1} receipt: the connection was lost during the commit
    ReversalNotCommitted,   // the check after a lost commit: the reversal did not take effect
    ReversalDatabaseError,  // {1} the driver's line
    ReversalUnexpected,     // {1} what
    ReversalUnknownError,   // an exception that is no std::exception
    ReversalCancelled,      // the cashier pressed Cancel while the reversal ran
};

// The reason's line with {1}, {2}, ... {9} replaced by args (GBK texts).
std::string ReasonText(Reason reason, const std::vector<std::string>& args = {});

}  // namespace kv::merge
