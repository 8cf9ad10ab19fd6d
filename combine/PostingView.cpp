/*
 * Turns the loaded postings into the text rows of the dialog's list. BuildPostingRows narrows the
 * accounts by the tree filter, indexes them by stay, and keeps the postings whose account and
 * transaction code both pass. It also writes to the postings: Picked ends up true for exactly
 * those that got a row, and Part is cleared, so rows and postings have to be rebuilt together.
 */
#include "combine/PostingView.h"

#include <cstdlib>
#include <map>
#include <utility>

#include "combine/SplitPart.h"
#include "platform/text/Amount.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "records/Codes.h"

namespace kv::dialogs {

const std::string& StatusText(uint8_t settled) {
    // Converted once and kept for the life of the program, which is why a reference can be
    // returned.
    static const std::string open = text::Gbk("未结"), settledText = text::Gbk("已结"),
                             transferred = text::Gbk("已转"), voided = text::Gbk("注销"),
                             preSettled = text::Gbk("预结"), cleared = text::Gbk("已清转"),
                             unknown = text::Gbk("未知");
    switch (settled) {
        case codes::kOpen:
            return open;
        case codes::kSettled:
            return settledText;
        case codes::kTransferred:
            return transferred;
        case codes::kVoided:
            return voided;
        case codes::kPreSettled:
            return preSettled;
        case codes::kCleared:
            return cleared;
        default:
            return unknown;
    }
}

double SignedAmount(const TransItem& item) {
    // Charges keep their sign and other codes are negated: an amount of 50 shows as 50 for a
    // charge and as -50 otherwise.
    return codes::IsCharge(item.TransCode) ? item.Amount : -item.Amount;
}

std::string RowAmountText(const TransItem& item) {
    // A nonzero part replaces the full amount and is counted in cents, so 2500 on a code that is
    // no charge is formatted from -2500. Zero means no part, and the posting's own amount is
    // shown.
    if (const long long part = kv::merge::SplitPartOf(item))
        return text::FormatCents(codes::IsCharge(item.TransCode) ? part : -part);
    return text::FormatAmount(SignedAmount(item), false);
}

std::string RowStatusText(const TransItem& item) {
    static const std::string split = text::Gbk("拆分");
    // A split part hides the stored status; Settled itself is not changed.
    return kv::merge::SplitPartOf(item) ? split : StatusText(item.Settled);
}

std::unordered_set<int32_t> TickedCodes(const std::vector<ItemRow>& items) {
    std::unordered_set<int32_t> codes;
    // Only the text "1" counts as ticked. Codes are collected as numbers to match TransCode, and a
    // code listed twice is held once.
    for (const ItemRow& row : items)
        if (row.tick == "1") codes.insert(std::atoi(row.code.c_str()));
    return codes;
}

std::vector<const MergeAccount*> FilterAccounts(const AccountSet& accounts,
                                                const TreeFilter& filter) {
    std::vector<const MergeAccount*> out;
    for (const MergeAccount& account : accounts) {
        // Depth 0 or less takes every account; deeper levels compare the text exactly, so blanks
        // count.
        bool take = filter.depth <= 0 || (filter.depth == 1 && account.Room == filter.text) ||
                    (filter.depth >= 2 && account.GstName == filter.text);
        // The pointers refer into accounts, which must outlive the result and not be changed while
        // it is in use.
        if (take) out.push_back(&account);
    }
    return out;
}

namespace {

PostingRow RowOf(const TransItem& item, std::size_t index, const MergeAccount* account) {
    PostingRow row;
    // The kCol constants count from 1 and the row's cells from 0, hence the - 1 throughout.
    row[kColTick - 1] = "0";
    row[kColRoom - 1] = item.Room;
    // Every loaded posting belongs to an account of the set; the posting's own keys stand in
    // should it not.
    row[kColGstName - 1] = account ? account->GstName : std::string();
    row[kColGstAcct - 1] = text::Format("%d", account ? account->GstAcct : item.GstAcct);
    row[kColRegister - 1] = text::Format("%d", account ? account->Register : item.Register);
    row[kColStatus - 1] = RowStatusText(item);
    row[kColTransCode - 1] = text::Format("%d", item.TransCode);
    row[kColAmount - 1] = RowAmountText(item);
    row[kColFolio - 1] = item.Folio;
    row[kColDate - 1] = item.Date;
    row[kColTime - 1] = item.Time;
    row[kColRefer - 1] = item.Refer;
    row[kColComment - 1] = item.Comment;
    row[kColMemoDate - 1] = item.MemoDate;
    row[kColClerk - 1] = item.Clerk;
    // The position in Postings, not in the list. When filtering drops postings 0 and 1, the first
    // row carries "2", which leads back to its posting.
    row[kColIndex - 1] = text::Format("%zu", index);
    return row;
}

}  // namespace

std::vector<PostingRow> BuildPostingRows(const AccountSet& accounts, Postings& postings,
                                         const TreeFilter& filter,
                                         const std::unordered_set<int32_t>& tickedCodes) {
    // The first account of the filtered list per stay, so that each posting is one lookup.
    std::map<std::pair<int32_t, int32_t>, const MergeAccount*> byStay;
    // emplace leaves an existing key alone, so when two accounts share a stay the earlier one
    // supplies the names.
    for (const MergeAccount* account : FilterAccounts(accounts, filter))
        byStay.emplace(std::make_pair(account->Register, account->GstAcct), account);

    std::vector<PostingRow> rows;
    rows.reserve(postings.Count());
    for (std::size_t i = 0; i < postings.Count(); ++i) {
        TransItem& item = postings[i];
        // Reset ahead of the filters, so that postings skipped below do not keep a mark or part
        // from an earlier build.
        item.Picked = false;
        item.Part = 0;
        auto found = byStay.find({item.Register, item.GstAcct});
        const MergeAccount* account = found == byStay.end() ? nullptr : found->second;
        // Without a tree filter a posting with no matching account still gets a row, and RowOf
        // then receives a null account.
        if (filter.depth > 0 && account == nullptr) continue;
        // Having no codes ticked therefore gives an empty list.
        if (!tickedCodes.contains(item.TransCode)) continue;
        rows.push_back(RowOf(item, i, account));
        item.Picked = true;
    }
    return rows;
}

}  // namespace kv::dialogs
