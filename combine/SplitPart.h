// SplitPart: moving part of a posting. The cashier names the part of a listed posting to move
// (the split prompt, dialog 133); the posting keeps its listed amount A for the merge's
// re-check, and the part P is held beside it (TransItem::Part, in cents with A's sign). The
// merge then moves the original whole (transferred under the receipt) and writes two pieces:
// the copy on the target with Amount P, and a remainder on the source account, stay and folio
// with Amount A - P, open, naming the receipt in TxfrReceipt. ForeignAmount and MemoAmount are
// shared in the same proportion, the copy's rounded to the cent and the remainder's the rest,
// so that each column of the two pieces adds up to the original exactly (SplitPieces).
//
// Everything here is a function of the texts and amounts given: no database, no widget.
#pragma once

#include <optional>
#include <string>

#include "combine/TransItem.h"

namespace kv::merge {

// The part a posting moves, in cents with its Amount's sign: its Part when that is a true
// split (not 0, not the whole amount), otherwise 0 (the posting moves whole).
long long SplitPartOf(const TransItem& posting);

// What the merge moves of a posting, in cents: its part, or its whole amount; nullopt when the
// posting moves whole and its amount is not whole cents (or no number).
std::optional<long long> MovedCents(const TransItem& posting);
// The same as an amount (for forecasts; the merge itself counts cents).
double MovedAmount(const TransItem& posting);

// Whether part is a part the posting can be split into: not 0, of the amount's sign and at
// most the amount in magnitude. REQUIRES: amountCents is the posting's amount in cents.
bool IsPartOf(long long part, long long amountCents);

// What the split prompt makes of the text typed for a posting. The text is the amount as the
// posting grid shows it (a credit negated): an optional sign, digits, and at most two
// decimals that count (further decimals must be zeros), with blanks around it. It must be of
// the shown amount's sign, greater than 0 and at most the amount in magnitude.
struct SplitEntry {
    bool accepted = false;
    // When accepted: the part to move in cents with Amount's sign, or 0 for the whole amount
    // (which removes a split).
    long long part = 0;
};
SplitEntry ReadSplitEntry(const std::string& typed, const TransItem& posting);

// The cents of a typed amount, by the rules above (sign, digits, two decimals that count);
// nullopt when it is no such amount or has more than 15 digits.
std::optional<long long> ParseCents(const std::string& typed);

// What the prompt's edit box starts with: the posting's current part as the grid shows it, or
// its full amount.
std::string SplitPromptText(const TransItem& posting);
// What the prompt says of the posting (GBK): its code, description and amount.
std::string SplitPostingText(const TransItem& posting);

// share of a column's cents for the part of whole: round(cents * part / whole), half away from
// zero, exact for any amounts of 15 digits. REQUIRES: whole != 0.
long long ProportionalCents(long long cents, long long part, long long whole);

// The three amounts of a split's two pieces, in cents: the copy's and the remainder's, which
// add up to the original's in each column. A column the original holds NULL is left to both.
struct SplitPieces {
    long long amount = 0, remainderAmount = 0;
    std::optional<long long> foreign, remainderForeign;  // nullopt: the original's NULL
    std::optional<long long> memo, remainderMemo;
};
// REQUIRES: amountCents != 0, IsPartOf(part, amountCents). foreign, memo: the original's
// cents, nullopt for a NULL.
SplitPieces Pieces(long long amountCents, long long part, std::optional<long long> foreign,
                   std::optional<long long> memo);

}  // namespace kv::merge
