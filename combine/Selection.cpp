/*
 * Sums the ticked rows in the grid's own sign, where a credit is already negated, so plain
 * addition gives charges minus credits. TickedTotal only reads, while CollectSelection also
 * rewrites Picked in the caller's postings. NextSortKeys stands apart and derives new keys from
 * the old ones without keeping state.
 */
#include "combine/Selection.h"

#include <cstdlib>

#include "platform/text/Amount.h"
#include "records/Codes.h"

namespace kv::dialogs {

namespace {
bool Ticked(const TickRow& row) {
    return row.tick == "1";
}
}  // namespace

double TickedTotal(const std::vector<TickRow>& rows) {
    double total = 0.0;
    for (const TickRow& row : rows)
        if (Ticked(row)) total += text::ReadAmount(row.amount);
    return total;
}

std::string TotalText(double total) {
    return text::AmountText(total, true);
}

SelectionResult CollectSelection(const std::vector<TickRow>& rows, Postings& postings) {
    // Filling the grid leaves Picked true for the postings shown, so without this pass unticked
    // ones would stay selected.
    for (TransItem& item : postings) item.Picked = false;
    SelectionResult result;
    for (const TickRow& row : rows) {
        if (!Ticked(row)) continue;
        int code = std::atoi(row.code.c_str());
        double amount = text::ReadAmount(row.amount);
        result.total += amount;
        if (codes::IsCharge(code))
            result.tickedDebit += amount;
        else
            result.tickedCredit -= amount;  // the grid shows a credit negated
        long index = std::atol(row.index.c_str());
        if (index >= 0 && static_cast<std::size_t>(index) < postings.Count())
            postings[static_cast<std::size_t>(index)].Picked = true;
        result.any = true;
    }
    return result;
}

SortKeys NextSortKeys(const SortKeys& current, long column) {
    SortKeys next = current;
    // From keys 7 ascending, 2 descending, a click on 3 gives 3 ascending, 7 ascending.
    if (current.first.column == column) {
        next.first.direction = current.first.direction == 1 ? 2 : 1;
    } else {
        next.first = SortKey{column, 1};
        next.second = current.first;
    }
    return next;
}

}  // namespace kv::dialogs
