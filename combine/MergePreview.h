// MergePreview: the informative text of the merge's confirmation "确定合帐？": how many postings
// are ticked, their debit and credit, and for each source folio and for the target folio its
// balance now and after the merge; a split posting counts its part. Read through the query
// connection, without locks: the merge itself recomputes everything under its own locks, so the
// figures are a forecast.
//
// Lines (GBK):
//   "已选帐目: N 笔"
//   "借方: D  贷方: C"
//   "<room> <name> 帐本 <letter>: <balance> -> <after>"   one per source folio, in account order
//                                                       and then by letter
//   "目标 <room/name> 帐本 <code>: <balance> -> <after>"
// A folio that is not there shows "无此帐本" instead of its figures. When the balances cannot
// be read (a database error, traced) one line "余额无法读取" stands for them.
//
// The reversal's question "确定撤销合帐？" gets the same kind of text (ReversalPreviewLines):
//   "收据: N  金额: A"                                    the receipt and its net
//   "<room> <name> 帐本 <letter>: <balance> -> <after>"  the source folio, the net given back
//   "目标 <room/name> 帐本 <code>: <balance> -> <after>"  the target folio, the net taken away
#pragma once

#include <string>
#include <vector>

#include "combine/HistoryQueries.h"
#include "combine/MergeAccount.h"
#include "combine/MergeTarget.h"
#include "combine/TransItem.h"
#include "platform/db/Database.h"

namespace kv::dialogs {

// postings: Picked marks the ticked ones (after CollectSelection). Never throws CDBException.
std::vector<std::string> MergePreviewLines(CDatabase& queryDb, const MergeTarget& target,
                                           const AccountSet& accounts, const Postings& postings,
                                           double tickedDebit, double tickedCredit);

// combine: the receipt as the history lists it. Never throws CDBException.
std::vector<std::string> ReversalPreviewLines(CDatabase& queryDb, const CombineEntry& combine);

}  // namespace kv::dialogs
