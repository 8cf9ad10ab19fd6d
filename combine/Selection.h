// Selection: the running total of the ticked posting rows, the selection a merge works on, and
// the sort keys of a header click, as functions of the posting grid's texts. No widget is
// touched here; the dialog reads the texts out of the grid and applies the results.
#pragma once

#include <string>
#include <vector>

#include "combine/TransItem.h"

namespace kv::dialogs {

// The posting grid columns a selection reads, as texts of one row.
struct TickRow {
    std::string tick;    // column 1: "1" when ticked
    std::string code;    // column 7: transaction code
    std::string amount;  // column 8: signed amount as shown (a credit negated)
    std::string index;   // column 16: index into Postings
};

// Charges minus credits of the ticked rows, summed from the shown two-decimal texts (atof).
double TickedTotal(const std::vector<TickRow>& rows);

// The total as shown under the grid: "%-12.2f", blanks kept.
std::string TotalText(double total);

struct SelectionResult {
    bool any = false;           // at least one row ticked
    double tickedDebit = 0.0;   // sum of the ticked charges (code at most 100)
    double tickedCredit = 0.0;  // sum of the ticked credits, as stored (positive for a payment)
    double total = 0.0;         // tickedDebit - tickedCredit
};

// Turns the ticks into the merge's selection: clears Picked on every posting, then sets it on
// the posting named by the index column of each ticked row (an index outside the array is
// ignored; the row still counts in the sums).
SelectionResult CollectSelection(const std::vector<TickRow>& rows, Postings& postings);

// The posting grid's sort keys: column and direction (1 ascending, 2 descending).
struct SortKey {
    long column = 0;
    short direction = 1;
};
struct SortKeys {
    SortKey first;
    SortKey second;
};

// A header click sorts; a click on a data row, or on a grid of fewer than two rows, does not.
inline bool HeaderClickSorts(long rowCount, long clickedRow) {
    return rowCount > 1 && clickedRow == 0;
}

// The keys after a click on the header of `column`: the same column again turns its direction
// round and keeps the second key; another column becomes the first key, ascending, and the
// former first key becomes the second.
SortKeys NextSortKeys(const SortKeys& current, long column);

}  // namespace kv::dialogs
