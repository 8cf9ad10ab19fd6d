#include "combine/Reason.h"

#include <iterator>

#include "platform/text/Gbk.h"

namespace kv::merge {

namespace {

struct ReasonLine {
    Reason reason;
    const char* text;  // UTF-8
};
const ReasonLine kLines[] = {
    {Reason::PostingChanged, "房间 {1} 的帐目“{2}”({3})已在其他工作站被改动或转走，请刷新后重选"},
    {Reason::PostingWithoutFolio, "房间 {1} 的帐目“{2}”没有帐本号，不能合帐"},
    {Reason::PostingAmountDamaged, "房间 {1} 的帐目“{2}”金额 {3} 不是整分，数据有误"},
    {Reason::FolioMissing, "房间 {1} {2} 没有 {3} 帐本"},
    {Reason::ProfileMissing, "房间 {1} {2} 的客人档案不存在"},
    {Reason::TargetFolioMissing, "合帐目标 {1} {2} 没有 {3} 帐本"},
    {Reason::TargetProfileMissing, "合帐目标 {1} {2} 的档案不存在"},
    {Reason::NotWritten, "数据库没有写入合帐的改动，已全部撤销"},
    {Reason::BalanceDamaged, "帐本或档案的金额不是有效数字，数据有误"},
    {Reason::TotalsInvalid, "合计金额无效"},
    {Reason::OutcomeUnknown,
     "与数据库的连接在提交时断开，合帐结果未知：请在收款单中查找单号 {1}，有则已合帐，无则未合帐"},
    {Reason::CommitLostNothingWritten, "与数据库的连接在提交时断开，合帐没有完成，帐目未作改动"},
    {Reason::DatabaseError, "数据库出错：{1}"},
    {Reason::Unexpected, "程序出错：{1}"},
    {Reason::Cancelled, "合帐已取消，帐目没有改动"},
};

}  // namespace

std::string ReasonText(Reason reason, std::initializer_list<std::string> args) {
    std::string line;
    for (const ReasonLine& l : kLines)
        if (l.reason == reason) line = kv::text::Gbk(l.text);
    // One pass, so that a text put in (a posting's description) is never read as a mark.
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::size_t n = i + 2 < line.size() && line[i] == '{' && line[i + 2] == '}'
                                  ? static_cast<std::size_t>(line[i + 1] - '1')
                                  : args.size();
        if (n < args.size()) {
            out += *std::next(args.begin(), static_cast<long>(n));
            i += 2;
        } else {
            out += line[i];
        }
    }
    return out;
}

}  // namespace kv::merge
