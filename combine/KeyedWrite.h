// What the merge and the reversal share when they change a folio, profile or posting row: the
// keyed write cursor's re-run on one row's key, and an amount column moved by a delta. Both run
// inside the caller's transaction on the update connection; the layer locks the row found.
#pragma once

#include <string>

#include "combine/Result.h"
#include "platform/db/FieldValues.h"
#include "platform/db/Recordset.h"

namespace kv::merge {

// Re-runs a keyed write cursor on filter (no sort); true when it is on the (locked) row.
// REQUIRES: cursor open. A database error throws CDBException.
bool Seek(CRecordset& cursor, const std::string& filter);

// amount += delta, written back as "%-12.2lf" with the trailing blanks removed unless kept. A
// stored amount that reads as no finite number ("NaN", "inf") is refused
// (Reason::BalanceDamaged) and left as it is, so that the work fails rather than spreading it
// into the balances.
Result AddTo(kv::db::TextField& amount, double delta, bool keepBlanks = false);

}  // namespace kv::merge
