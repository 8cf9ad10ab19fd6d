// PostingView: what the merge dialog's posting grid shows, as a function of the loaded postings,
// the account set, the selected room-tree node and the ticked transaction codes. No widget is
// touched here; the dialog reads the filters from its controls and writes the rows into the
// posting grid.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "combine/MergeAccount.h"
#include "combine/TransItem.h"

namespace kv::dialogs {

// Columns of the posting grid (1-based, as the grid counts them).
enum PostingColumn : int {
    kColTick = 1,
    kColRoom,
    kColGstName,
    kColGstAcct,
    kColRegister,
    kColStatus,
    kColTransCode,
    kColAmount,
    kColFolio,
    kColDate,
    kColTime,
    kColRefer,
    kColComment,
    kColMemoDate,
    kColClerk,
    kColIndex,
};
constexpr int kPostingColumnCount = kColIndex;

// The selected node of the room tree: depth 0 for no node or the root ("全部房间"), 1 for a
// room node, 2 for a guest node (anything deeper counts as 2), and the node's text (GBK).
struct TreeFilter {
    int depth = 0;
    std::string text;
};

// One row of the item grid as read from it: the tick cell and the code cell.
struct ItemRow {
    std::string tick;  // "1" when ticked
    std::string code;  // transaction code as text
};

// One posting grid row: the texts of columns 1..16, column c at index c-1. GBK.
using PostingRow = std::array<std::string, kPostingColumnCount>;

// The status text of a posting's Settled code ("未结", "已结", ... "未知"), GBK.
const std::string& StatusText(uint8_t settled);

// A charge (code at most 100) shows its amount, a credit (code above 100) the amount negated.
double SignedAmount(const TransItem& item);

// A posting row's 金额 and 状态 (columns 8 and 6): the signed amount ("%-12.2f" without the
// trailing blanks) and the status text; for a posting split (SplitPart.h) its part, signed the
// same way, and "拆分". GBK.
std::string RowAmountText(const TransItem& item);
std::string RowStatusText(const TransItem& item);

// The codes of the rows whose tick cell is exactly "1", each code read with atoi. Read once per
// grid fill, so that the filter is one lookup per posting.
std::unordered_set<int32_t> TickedCodes(const std::vector<ItemRow>& items);

// The accounts the tree node stands for, in AccountSet order: every account at depth 0, those
// whose Room equals the text at depth 1, those whose GstName equals the text at depth 2 (in any
// room). Exact, case-sensitive comparison of the whole texts.
std::vector<const MergeAccount*> FilterAccounts(const AccountSet& accounts,
                                                const TreeFilter& filter);

// The rows of the posting grid, in Postings order: a posting is shown when it belongs to an
// account of the tree filter (by Register and GstAcct; at depth 0 every posting) and its
// TransCode is among the ticked codes. Columns 3 to 5 come from the first such account. Every
// row starts unticked ("0"). Sets Picked exactly on the postings that got a row, and drops
// every split (each posting's Part set to 0).
std::vector<PostingRow> BuildPostingRows(const AccountSet& accounts, Postings& postings,
                                         const TreeFilter& filter,
                                         const std::unordered_set<int32_t>& tickedCodes);

}  // namespace kv::dialogs
