// What the merge and the reversal share when they change a folio, profile or posting row: the
// keyed write cursor's re-run on one row's key, and an amount column moved by a delta. Both run
// inside the caller's transaction on the update connection; the layer locks the row found.
#pragma once

#include <string>

#include "platform/db/FieldValues.h"
#include "platform/db/Recordset.h"

namespace kv::merge {

// A source guest profile is changed only when the net moved away from the account differs from
// zero by more than this; the reversal follows the same rule so that it undoes exactly that.
inline constexpr double kNetEpsilon = 0.0001;

// Re-runs a keyed write cursor on filter (no sort); true when it is on the (locked) row.
// REQUIRES: cursor open. A database error throws CDBException.
bool Seek(CRecordset& cursor, const std::string& filter);

// amount += delta, written back as "%-12.2lf" with the trailing blanks removed unless kept. A
// stored amount that reads as no finite number ("NaN", "inf") throws std::domain_error, so that
// the work fails rather than spreading it into the balances.
void AddTo(kv::db::TextField& amount, double delta, bool keepBlanks = false);

}  // namespace kv::merge
