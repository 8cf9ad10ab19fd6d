// The module's vocabulary: the numbers the hotel's tables and the host give meaning to, and the
// codes the merge writes and returns, named once for every unit that reads or writes them.
#pragma once

#include <cstdint>

namespace kv::codes {

// Kinds of account, as HostContext::TargetAcctType and RECEIPT TxfrAcctType number them.
enum TargetAccountKind : int32_t {
    kGuestAccount = 0,
    kGroupAccount = 1,
    kCompanyAccount = 2,
    kTravelAgentAccount = 3,
    // any other value: a special account
};

// TRANS Settled: the state of a posting. Only open postings are listed and moved.
enum PostingState : uint8_t {
    kOpen = 0,
    kSettled = 1,
    kTransferred = 2,  // moved by a merge onto another account
    kVoided = 4,
    kPreSettled = 8,
    kCleared = 16,
};

// TRANS TransCode: codes up to kLastChargeCode are charges (debit), higher ones credits.
inline constexpr int32_t kLastChargeCode = 100;
constexpr bool IsCharge(int32_t transCode) {
    return transCode <= kLastChargeCode;
}
// Transaction code of the summary posting that closes a moved batch on its source.
inline constexpr int32_t kSummaryTransCode = 191;

// TRANS Audit and Mark of the rows a merge adds: the copy on the target is audited as a copy,
// and every added row (copy and summary) carries the merge's mark.
inline constexpr uint8_t kCopyAudit = 2;
inline constexpr uint8_t kMergeMark = 3;

// RECEIPT Canceled of a reversed receipt. The merge leaves the column to the table's default, so
// any other value (0, or whatever a hotel's schema gives it) is a receipt in force.
inline constexpr uint8_t kReceiptCanceled = 1;

// What moving one batch of an account came to (MergeRun::MergeFolioBatch).
enum BatchResult : int {
    kBatchLast = 0,    // a batch was moved; the account has no other picked posting
    kBatchMore = 1,    // a batch was moved; picked postings on another folio letter remain
    kBatchNone = 2,    // the account has no picked posting; nothing was written
    kBatchFailed = 3,  // the batch failed; the caller rolls the transaction back
};

}  // namespace kv::codes
