/*
 * Turns a refusal's reason code and its arguments into the one line the cashier reads. A constant
 * table pairs codes with UTF-8 templates; ReasonText looks the code up, converts the template to
 * GBK and then fills in the numbered marks. Refuse in Result.h calls it for each refusal it
 * builds, and uses the same line as the technical text when it is given none. No state is kept
 * between calls.
 */
#include "combine/Reason.h"

#include "platform/text/Gbk.h"

namespace kv::merge {

namespace {

struct ReasonLine {
    Reason reason;
    const char* text;  // UTF-8
};
// Rows are found by their code, so their order is free. The numbers in the marks are positions in
// the caller's args and must agree with the list beside each enumerator in Reason.h; a mark may
// stand anywhere in its template.
const ReasonLine kLines[] = {
    {Reason::PostingChanged, "房间 {1} 的帐目“{2}”({3})已在其他工作站被改动或转走，请刷新后重选"},
    {Reason::PostingWithoutFolio, "房间 {1} 的帐目“{2}”没有帐本号，不能合帐"},
    {Reason::PostingAmountDamaged, "房间 {1} 的帐目“{2}”金额 {3} 不是整分，数据有误"},
    {Reason::FolioMissing, "房间 {1} {2} 没有 {3} 帐本"},
    {Reason::ProfileMissing, "房间 {1} {2} 的客人档案不存在"},
    {Reason::TargetFolioMissing, "合帐目标 {1} {2} 没有 {3} 帐本"},
    {Reason::TargetProfileMissing, "合帐目标 {1} {2} 的档案不存在"},
    {Reason::AmountOutOfRange, "金额超出范围：房间 {1} 的帐目“{2}” {3}"},
    {Reason::BatchOutOfRange, "金额超出范围：房间 {1} {2} 帐本 {3} 的合计 {4}"},
    {Reason::SplitPartInvalid, "房间 {1} 的帐目“{2}”({3})不能拆分出 {4}"},
    {Reason::SplitAmountDamaged, "房间 {1} 的帐目“{2}”的{3} {4} 不是整分，不能拆分"},
    {Reason::NotWritten, "数据库没有写入合帐的改动，已全部撤销"},
    {Reason::BalanceDamaged, "帐本或档案的金额不是有效数字，数据有误"},
    {Reason::BalanceOutOfRange, "金额超出范围：{1} 的{2} {3}"},
    {Reason::TotalsInvalid, "合计金额无效"},
    {Reason::OutcomeUnknown,
     "与数据库的连接在提交时断开，合帐结果未知：请在收款单中查找单号 {1}，有则已合帐，无则未合帐"},
    {Reason::CommitLostNothingWritten, "与数据库的连接在提交时断开，合帐没有完成，帐目未作改动"},
    {Reason::DatabaseError, "数据库出错：{1}"},
    {Reason::Unexpected, "程序出错：{1}"},
    {Reason::Cancelled, "合帐已取消，帐目没有改动"},

    {Reason::ReceiptMissing, "收据 {1} 不存在"},
    {Reason::ReceiptReversed, "收据 {1} 已撤销 ({2} {3} {4})"},
    {Reason::ReceiptWithoutCopies, "收据 {1} 没有合帐转入的帐目"},
    {Reason::CopyNotOpen, "帐目 {1} ({2} {3} {4}) {5}, 不能撤销"},
    {Reason::CopyNotOnTarget, "帐目 {1} ({2} {3} {4}) 已不在目标帐户 {5} 上"},
    {Reason::CopyChanged, "帐目 {1} ({2} {3} {4}) 的帐项或金额已改变, 或原帐目不在"},
    {Reason::CopyAmountNotNumber, "帐目 {1} ({2} {3} {4}) 的金额不是数字"},
    {Reason::CopyAmountNotWholeCents, "帐目 {1} ({2} {3} {4}) 的金额不是整分，数据有误"},
    {Reason::CopyAmountOutOfRange, "金额超出范围：帐目 {1} ({2} {3} {4})"},
    {Reason::ReceiptSumOutOfRange, "金额超出范围：收据 {1} 的合计 {2}"},
    {Reason::OriginalWithoutCopy, "原帐目 {1} ({2} {3} {4}) 没有对应的转入帐目"},
    {Reason::OriginalNotMoved, "原帐目 {1} ({2} {3} {4}) {5}, 不能撤销"},
    {Reason::OriginalMoved, "原帐目 {1} ({2} {3} {4}) 已不在合帐时的位置: {5}"},
    {Reason::SummaryMissing, "收据 {1} 没有汇总帐目"},
    {Reason::SummaryNotSingle, "收据 {1} 有 {2} 条汇总帐目"},
    {Reason::SummaryNotSettled, "汇总帐目 {1} ({2} {3} {4}) {5}, 不能撤销"},
    {Reason::SummaryChanged, "汇总帐目 {1} ({2} {3} {4}) 已被改动: {5}"},
    {Reason::ReceiptAmountChanged, "收据 {1} 的金额 {2} 与转入帐目的合计 {3} 不符"},
    {Reason::RowGone, "帐目 {1} 不在了"},
    {Reason::RowNotVoided, "帐目 {1} 没有注销"},
    {Reason::OriginalGone, "原帐目 {1} ({2} {3} {4}) 不在了"},
    {Reason::OriginalNotReopened, "原帐目 {1} ({2} {3} {4}) 没有恢复"},
    {Reason::ReversalFolioMissing, "帐户 {1} 没有帐本 {2}"},
    {Reason::ReversalFolioNotWritten, "帐户 {1} 的帐本没有更新"},
    {Reason::ReversalProfileMissing, "客人档案 {1} 不存在"},
    {Reason::ReversalProfileNotWritten, "客人档案 {1} 没有更新"},
    {Reason::ReversalTargetFolioMissing, "目标帐户 {1} 没有帐本 {2}"},
    {Reason::ReversalTargetFolioNotWritten, "目标帐户 {1} 的帐本没有更新"},
    {Reason::ReversalTargetProfileMissing, "目标{1}档案 {2} 不存在"},
    {Reason::ReversalTargetProfileNotWritten, "目标{1}档案 {2} 没有更新"},
    {Reason::ReceiptNotWritten, "收据 {1} 没有更新"},
    {Reason::RemainderNotOpen, "拆分余额 {1} ({2} {3} {4}) {5}, 不能撤销"},
    {Reason::RemainderMoved, "拆分余额 {1} ({2} {3} {4}) 已不在合帐时的位置: {5}"},
    {Reason::RemainderWithoutCopy, "拆分余额 {1} ({2} {3} {4}) 没有对应的转入帐目"},
    {Reason::SplitNotAddingUp, "帐目 {1} ({2} {3} {4}) 与拆分余额 {5} 之和与原帐目不符"},
    {Reason::ReversalOutcomeUnknown, "提交时与数据库的连接断开, 无法确认收据 {1} 是否已撤销"},
    {Reason::ReversalNotCommitted, "提交时与数据库的连接断开, 撤销没有生效"},
    {Reason::ReversalDatabaseError, "数据库错误: {1}"},
    {Reason::ReversalUnexpected, "错误: {1}"},
    {Reason::ReversalUnknownError, "未知错误"},
    {Reason::ReversalCancelled, "撤销已取消，帐目没有改动"},
};

}  // namespace

// The args must already be GBK, since they are inserted byte for byte. Arguments that no mark
// names are ignored.
std::string ReasonText(Reason reason, const std::vector<std::string>& args) {
    std::string line;
    // The search runs to the end of the table, so of two rows with one code the later would win. A
    // code without a row leaves the line empty, and the result is then empty too.
    for (const ReasonLine& l : kLines)
        if (l.reason == reason) line = kv::text::Gbk(l.text);
    // One pass, so that a text put in (a posting's description) is never read as a mark.
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A mark is exactly three bytes: brace, one character, brace. {3} gives index 2; {0} gives
        // -1, which the cast turns into a huge value. Whatever is no mark gets args.size(), so one
        // comparison below rejects all these cases.
        const std::size_t n = i + 2 < line.size() && line[i] == '{' && line[i + 2] == '}'
                                  ? static_cast<std::size_t>(line[i + 1] - '1')
                                  : args.size();
        if (n < args.size()) {
            out += args[n];
            // Skips the digit and the closing brace; the loop's own step passes the opening one.
            i += 2;
        } else {
            // A mark without an argument stays visible: with two args, {3} is copied as it stands.
            out += line[i];
        }
    }
    return out;
}

}  // namespace kv::merge
