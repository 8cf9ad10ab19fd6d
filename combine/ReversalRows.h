// The postings a reversal reads of a merge's receipt, as it compares them (ReversalPairing.h),
// and the columns it gives an original back from its copy.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "combine/ReversalPairing.h"

class CTransTbl;

namespace kv::merge {

// The current row of cursor. Its identity: every TRANS column but those that do not say which
// original a copy was made from (the keys the database numbers, the five the merge rewrote on
// the original, the ones it set anew on the copy) and but the three amounts a split shares, as
// texts that are equal exactly when the values are the same: amounts in cents, texts without
// surrounding blanks, dates in seconds; the three amounts, the place (the columns set anew on a
// copy but TxfrReceipt) and the restored columns the same way, each on its own.
ReversalPosting ReadReversalPosting(CTransTbl& cursor);

// Every row of the dynaset cursor on filter, in Serial order; the layer locks them.
// REQUIRES: cursor open. A database error throws CDBException.
std::vector<ReversalPosting> ReadReversalPostings(CTransTbl& cursor, const std::string& filter);

// Every TRANS column but the four a reversal gives an original back from its copy (ReceiptNo,
// ReceiptDate, ReceiptTime, SettledClerk).
std::span<const std::string_view> NotRestored();

}  // namespace kv::merge
