/*
 * Builds the GBK texts and picks the column names a merge writes or shows, from values passed in,
 * with no database access. The two description builders follow one path: format the whole text,
 * cut it to its byte width, then trim the right end. The other functions map an account kind,
 * folio, amount or column name to its text, each with a fallback for values outside its list.
 */
#include "combine/MergeText.h"

#include <cmath>

#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"

namespace kv::merge {

using kv::text::CutBytes;
using kv::text::Format;
using kv::text::Trim;
using kv::text::TrimRight;

std::string CopyDescription(const std::string& refer, const std::string& room,
                            const std::string& name) {
    // Converted once, on the first call; the format has to be GBK because the arguments are.
    static const std::string format = kv::text::Gbk("%s合帐GST%s%s->");
    std::string text = Format(format.c_str(), Trim(refer).c_str(), room.c_str(), name.c_str());
    // The cut comes before the trim because cutting can leave a blank at the end. A long text
    // loses its end first, so the arrow and the name go before refer does.
    return TrimRight(CutBytes(text, kCopyReferBytes));
}

std::string SummaryDescription(int32_t targetAcctType, const std::string& targetRoom,
                               const std::string& targetName) {
    std::string text;
    switch (targetAcctType) {
        case kv::codes::kGuestAccount:
            text = Format("Comb.->%s%s", targetRoom.c_str(), targetName.c_str());
            break;
        case kv::codes::kGroupAccount:
            text = Format("Comb.->Grp%s", targetName.c_str());
            break;
        case kv::codes::kCompanyAccount:
            text = Format("Comb.->Cmp%s", targetName.c_str());
            break;
        case kv::codes::kTravelAgentAccount:
            text = Format("Comb.->Ta%s", targetName.c_str());
            break;
        default:
            text = Format("Comb.->Spc%s", targetName.c_str());
            break;
    }
    // The prefix counts towards the 30 bytes: "Comb.->" leaves 23 for a guest's room and name,
    // "Comb.->Grp" leaves 20 for a group's name.
    return TrimRight(CutBytes(text, kSummaryReferBytes));
}

const char* FolioAccountColumn(int32_t targetAcctType) {
    switch (targetAcctType) {
        case kv::codes::kGuestAccount:
            return "GstAcct";
        case kv::codes::kGroupAccount:
            return "GrpAcct";
        // Company, travel agent and special accounts share this column.
        default:
            return "CompAcct";
    }
}

std::string TargetFolioCode(const std::string& targetFolio) {
    // Trimming comes first, so a folio of blanks also becomes "A", and " B " becomes "B".
    std::string code = Trim(targetFolio);
    return code.empty() ? std::string("A") : code;
}

std::string ShownAmount(double amount) {
    // Tests whether there is a cents value, not whether it is nonzero, so 0 takes this branch too.
    if (kv::text::WholeCents(amount)) return kv::text::FormatAmount(amount);
    if (std::isfinite(amount)) return Format("%.15g", amount);
    return "?";
}

std::string BalanceColumnWord(const std::string& column) {
    static const struct {
        const char* column;
        const char* word;  // UTF-8
    } kWords[] = {
        {"Balance", "余额"}, {"Txfred", "转出"},
        {"Debit", "借方"},   {"Credit", "贷方"},
        {"Charge", "消费"},  {"varcharge", "消费"},
        {"Amount", "金额"},  {"PostConstrain", "挂帐限额"},
    };
    // The match is exact and case-sensitive; an unlisted name falls through and is returned
    // unchanged.
    for (const auto& w : kWords)
        if (column == w.column) return kv::text::Gbk(w.word);
    return column;
}

}  // namespace kv::merge
