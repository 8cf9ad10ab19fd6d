#include "combine/KeyedWrite.h"

#include <cmath>

#include "platform/text/Amount.h"

namespace kv::merge {

bool Seek(CRecordset& cursor, const std::string& filter) {
    cursor.m_strFilter = filter;
    cursor.m_strSort.clear();
    cursor.Requery();
    if (cursor.GetRecordCount() <= 0) return false;
    cursor.MoveFirst();
    return true;
}

Result AddTo(kv::db::TextField& amount, double delta, bool keepBlanks) {
    const double sum = kv::text::ReadAmount(amount) + delta;
    if (!std::isfinite(sum))
        return Refuse(Reason::BalanceDamaged, {}, "an amount is not a finite number: " + amount);
    amount = kv::text::FormatAmount(sum, keepBlanks);
    return {};
}

}  // namespace kv::merge
