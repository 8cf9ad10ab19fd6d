/*
 * Finds one row by its key and moves a text amount on it by a number of cents. AddTo changes only
 * the field in memory, so the caller still has to write the row.
 */
#include "combine/KeyedWrite.h"

#include <cmath>

#include "combine/MergeText.h"
#include "platform/text/Amount.h"

namespace kv::merge {

bool Seek(CRecordset& cursor, const std::string& filter) {
    cursor.m_strFilter = filter;
    // A sort left by an earlier use of the cursor would otherwise go into this query too.
    cursor.m_strSort.clear();
    cursor.Requery();
    if (cursor.GetRecordCount() <= 0) return false;
    cursor.MoveFirst();
    return true;
}

std::optional<AmountFault> AddTo(kv::db::TextField& amount, long long deltaCents,
                                 const AmountRange& range, bool keepBlanks) {
    const double stored = kv::text::ReadAmount(amount);
    if (!std::isfinite(stored)) return AmountFault{true, amount};
    if (!range.Holds(stored)) return AmountFault{false, kv::merge::ShownAmount(stored)};
    std::string sum;
    // Whole cents are added as integers, free of floating-point drift: a stored 12.50 with a delta
    // of 250 becomes 1250 + 250 = 1500, written as 15.00.
    if (const std::optional<long long> cents = kv::text::WholeCents(stored)) {
        long long total = 0;
        if (__builtin_add_overflow(*cents, deltaCents, &total))
            return AmountFault{false, kv::merge::ShownAmount(stored + deltaCents / 100.0)};
        if (!range.HoldsCents(total)) return AmountFault{false, kv::text::FormatCents(total)};
        sum = kv::text::FormatCents(total, keepBlanks);
    } else {
        const double total = stored + static_cast<double>(deltaCents) / 100.0;
        if (!range.Holds(total)) return AmountFault{false, kv::merge::ShownAmount(total)};
        sum = kv::text::FormatAmount(total, keepBlanks);
    }
    // Reached only after every check has passed, so a returned fault leaves the field unchanged.
    amount = sum;
    return std::nullopt;
}

}  // namespace kv::merge
