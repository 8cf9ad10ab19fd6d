// The pairing of a reversal: which moved original each copy of a merge's receipt was made
// from, worked out from the rows as read (no database). A copy is the original's columns with
// the merge's own written over them, so a pair agrees in every compared column (identity,
// ReversalRows.h) and the copy names the original's account (TxfrGstAcct).
//
// The merge writes a receipt's copies in its originals' Serial order, so copies and originals
// taken in Serial order pair in turn. Postings alike in every compared column (twins, such as
// two equal room charges) are told apart first by the copy's description, which begins with the
// original's own (kv::merge::CopyDescription): in a first pass each copy, in Serial order, takes
// the unpaired original that agrees and whose description begins the copy's at the greatest
// length (the first of equals); in a second pass each copy still without one takes the first
// unpaired original that agrees. So a copy whose description names no original (changed by
// hand) never takes an original that a later copy names. Twins alike in their descriptions too
// pair in Serial order, as the merge wrote them.
//
// A split (SplitPart.h) leaves a remainder on the source beside the copy, written right after
// it: a remainder belongs to the receipt's row just before it in Serial order, when that row is
// a copy (RemaindersOf). A split copy agrees with its original in every compared column but the
// three amounts, its remainder is the original where it stands (every compared column, and the
// account, stay, folio, description and the other columns a copy sets anew, as the original
// has them) and carries what the copy carries of the columns a reversal restores, and in each
// amount copy and remainder add up to the original, in whole cents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kv::merge {

// What the reversal needs of one posting of a receipt (a copy on the target, a moved original
// on the source, a summary), read under its lock.
struct ReversalPosting {
    int32_t Serial = 0;
    int32_t TransCode = 0;
    std::string Amount, ForeignAmount, MemoAmount;  // as read
    uint8_t Settled = 0;
    int32_t ReceiptNo = 0;
    std::string Folio;  // without trailing blanks
    int32_t Register = 0, GstAcct = 0, GrpAcct = 0, CompanyAcct = 0, TxfrGstAcct = 0;
    std::string Refer;                  // trimmed
    std::string ReferStart;             // how a copy's description of this posting begins
    std::vector<std::string> identity;  // the compared columns but the three amounts, equal
                                        // exactly when the values are
    // Amount, ForeignAmount and MemoAmount: as compared (equal exactly when the values are),
    // and in cents when they are whole cents.
    std::array<std::string, 3> amounts;
    std::array<std::optional<long long>, 3> cents;
    std::vector<std::string> place;     // the columns a copy sets anew (account, stay, folio, ...)
    std::vector<std::string> restored;  // the columns a reversal restores from the copy
};

// A copy that no original agrees with.
inline constexpr std::size_t kUnpaired = std::numeric_limits<std::size_t>::max();

// Whether copy can have been made from original: the copy names the original's account and
// every compared column is equal; with a remainder (a split), every compared column but the
// amounts, the remainder where the original stands, and copy plus remainder the original in
// each amount.
bool Agrees(const ReversalPosting& copy, const ReversalPosting& original,
            const ReversalPosting* remainder = nullptr);

// For each copy, in the order given, the index in remainders of its remainder, or kUnpaired
// when it has none: the remainder written right after it (the next row of copies and
// remainders together in Serial order). A remainder that follows no copy is nobody's.
// REQUIRES: both in Serial order.
std::vector<std::size_t> RemaindersOf(const std::vector<ReversalPosting>& copies,
                                      const std::vector<ReversalPosting>& remainders);

// For each copy, in the order given, the index in originals of the original it takes, or
// kUnpaired. An original is taken by one copy at most. remainderOf: by copy, its remainder or
// nullptr (empty: none has one). REQUIRES: copies and originals in Serial order.
std::vector<std::size_t> PairCopies(const std::vector<ReversalPosting>& copies,
                                    const std::vector<ReversalPosting>& originals,
                                    const std::vector<const ReversalPosting*>& remainderOf = {});

}  // namespace kv::merge
