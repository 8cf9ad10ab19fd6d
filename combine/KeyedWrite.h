// What the merge and the reversal share when they change a folio, profile or posting row: the
// keyed write cursor's re-run on one row's key, and an amount column moved by a delta. Both run
// inside the caller's transaction on the update connection; the layer locks the row found.
#pragma once

#include <optional>
#include <string>

#include "combine/AmountRange.h"
#include "combine/Result.h"
#include "platform/db/FieldValues.h"
#include "platform/db/Recordset.h"

namespace kv::merge {

// Re-runs a keyed write cursor on filter (no sort); true when it is on the (locked) row.
// REQUIRES: cursor open. A database error throws CDBException.
bool Seek(CRecordset& cursor, const std::string& filter);

// Why an amount column could not be moved: it reads as no finite number ("NaN", "inf"), or it
// or its sum lies beyond what the column holds (AmountRange.h). amount: the stored text, or
// the sum as written.
struct AmountFault {
    bool damaged = false;
    std::string amount;
};

// amount += deltaCents / 100, written back as "%-12.2lf" with the trailing blanks removed
// unless kept; exact in cents when the stored amount is whole cents, otherwise (a finer balance
// a hotel may keep) rounded to the cent as the text is written. The stored amount and the sum
// must lie within range; otherwise the field is left as it is and the fault returned, so that
// the work fails rather than spreading it into the balances.
std::optional<AmountFault> AddTo(kv::db::TextField& amount, long long deltaCents,
                                 const AmountRange& range, bool keepBlanks = false);

}  // namespace kv::merge
