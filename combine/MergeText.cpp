#include "combine/MergeText.h"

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
    static const std::string format = kv::text::Gbk("%s合帐GST%s%s->");
    std::string text = Format(format.c_str(), Trim(refer).c_str(), room.c_str(), name.c_str());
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
    return TrimRight(CutBytes(text, kSummaryReferBytes));
}

const char* FolioAccountColumn(int32_t targetAcctType) {
    switch (targetAcctType) {
        case kv::codes::kGuestAccount:
            return "GstAcct";
        case kv::codes::kGroupAccount:
            return "GrpAcct";
        default:
            return "CompAcct";
    }
}

std::string TargetFolioCode(const std::string& targetFolio) {
    std::string code = Trim(targetFolio);
    return code.empty() ? std::string("A") : code;
}

}  // namespace kv::merge
