// The texts and per-kind choices of a merge: the descriptions its postings carry and the
// column that names the target account, by the target's kind (0 guest, 1 group, 2 company,
// 3 travel agent, any other value a special account).
#pragma once

#include <cstdint>
#include <string>

#include "records/Codes.h"

namespace kv::merge {

// Widths of the written texts, in GBK bytes.
constexpr std::size_t kCopyReferBytes = 29;
constexpr std::size_t kSummaryReferBytes = 30;
constexpr std::size_t kTxfrRoomBytes = 6;
constexpr std::size_t kTxfrNameBytes = 30;

// The copy's Refer: "<refer>合帐GST<room><name>->", the posting's own reference trimmed, cut
// to 29 bytes at a character boundary, trailing blanks removed. room and name as the account
// holds them (already trimmed by the caller).
std::string CopyDescription(const std::string& refer, const std::string& room,
                            const std::string& name);

// The summary posting's Refer by target kind: "Comb.->" followed by the target room and name
// for a guest, "Grp", "Cmp", "Ta" or "Spc" and the target name otherwise; cut to 30 bytes,
// trailing blanks removed.
std::string SummaryDescription(int32_t targetAcctType, const std::string& targetRoom,
                               const std::string& targetName);

// FOLIO column that names an account of the given kind: GstAcct, GrpAcct, else CompAcct.
const char* FolioAccountColumn(int32_t targetAcctType);

// The folio letter the copies go to, the receipts name and the target folio row is looked up
// by: the host's target folio with blanks trimmed on both sides, or "A" when that is empty.
std::string TargetFolioCode(const std::string& targetFolio);

// An amount as a reason shows it: as written ("%-12.2lf" trimmed) when it is whole cents of 15
// digits at most, otherwise in up to 15 significant digits ("1e+20", "80.005"), "?" when it is
// no number.
std::string ShownAmount(double amount);

// What a balance column is called in a reason (GBK): "余额" for Balance and so on; the column's
// own name when it has no word.
std::string BalanceColumnWord(const std::string& column);

// The comment of every summary posting.
inline constexpr const char* kSummaryComment = "Comb.folio";

}  // namespace kv::merge
