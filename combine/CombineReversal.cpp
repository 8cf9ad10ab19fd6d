// The reversal transaction of one merge receipt: check everything under the row locks, then
// write, then commit; any failure rolls the whole of it back.
#include "combine/CombineReversal.h"

#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "combine/AmountRange.h"
#include "combine/KeyedWrite.h"
#include "combine/MergeText.h"
#include "combine/Reason.h"
#include "combine/ReversalPairing.h"
#include "combine/ReversalRows.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Fields.h"
#include "platform/db/Transaction.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"
#include "records/Codes.h"
#include "records/ReceiptTbl.h"
#include "records/ReservationTbl.h"
#include "records/TransTbl.h"

using kv::codes::kOpen;
using kv::codes::kReceiptCanceled;
using kv::codes::kSettled;
using kv::codes::kTransferred;
using kv::codes::kVoided;
using kv::merge::BalanceMiss;
using kv::merge::Reason;
using kv::merge::Refusal;
using kv::merge::Refuse;
using kv::merge::Result;
using kv::merge::ReversalPosting;
using kv::merge::Seek;
using kv::text::Format;
using kv::text::Gbk;
using kv::text::ReadAmount;
using kv::text::Trim;
using kv::text::TrimRight;

struct CombineReversal::Rows {
    int kind = 0;  // the target's, as the merge wrote it
    int32_t source = 0, target = 0;
    std::string sourceFolio;    // the receipt's Folio, without trailing blanks
    std::string targetFolio;    // the folio its TxfrFolio names, as the copies carry it
    std::string receiptAmount;  // as read
    std::vector<ReversalPosting> copies, originals, summaries;  // each in Serial order
    std::vector<ReversalPosting> remainders;                    // a split's, in Serial order
    std::vector<std::size_t> originalOf, remainderOf;           // by copy
    int32_t sourceStay = 0;                                     // the summary's Register
    std::optional<int32_t> targetStay;  // a guest target's: the copies' Register
    long long debit = 0, credit = 0;    // what the copies carry, in cents
};

namespace {

std::string StateWord(uint8_t settled) {
    switch (settled) {
        case kOpen:
            return Gbk("未结");
        case kSettled:
            return Gbk("已结帐");
        case kTransferred:
            return Gbk("已转出");
        case kVoided:
            return Gbk("已注销");
        default:
            return Format(Gbk("状态为 %d").c_str(), static_cast<int>(settled));
    }
}

// What a target profile is called in a reason, by the target's kind.
std::string ProfileWord(int kind) {
    return Gbk(kind == kv::codes::kGuestAccount   ? "客人"
               : kind == kv::codes::kGroupAccount ? "团体"
                                                  : "单位");
}

// The account column of a posting on the target, by the target's kind.
int32_t TargetAccountOf(const ReversalPosting& row, int kind) {
    return kind == kv::codes::kGuestAccount   ? row.GstAcct
           : kind == kv::codes::kGroupAccount ? row.GrpAcct
                                              : row.CompanyAcct;
}

// A posting as the cashier finds it in the history's posting list: its number, code,
// description and amount (a reason's {1} to {4}), then more.
Refusal PostingRefusal(Reason reason, const ReversalPosting& row, std::string more = {}) {
    return Refuse(reason, {std::to_string(row.Serial), std::to_string(row.TransCode), row.Refer,
                           kv::merge::ShownAmount(ReadAmount(row.Amount)), std::move(more)});
}

// "帐本 B (应为 A)": a column's word, the value found and the one the merge left.
std::string Where(const char* word, const std::string& found, const std::string& expected) {
    return Format(Gbk("%s %s (应为 %s)").c_str(), Gbk(word).c_str(), found.c_str(),
                  expected.c_str());
}

// The cents of an amount text when it is whole cents within range.
std::optional<long long> CentsIn(const std::string& amount, const kv::merge::AmountRange& range) {
    const double value = ReadAmount(amount);
    if (!range.Holds(value)) return std::nullopt;
    return kv::text::WholeCents(value);
}

}  // namespace

CombineReversal::CombineReversal(CDatabase& updateDb, const ReversalStamp& stamp)
    : updateDb_(updateDb), stamp_(stamp) {}

CombineReversal::~CombineReversal() = default;

std::string CombineReversal::ReasonText(const std::string& reason) {
    std::size_t width = kv::records::kTextMax;
    for (const kv::records::ColumnInfo& c : CReceiptTbl::kColumns)
        if (std::string_view(c.member) == "CxlReson") width = static_cast<std::size_t>(c.maxLength);
    return TrimRight(kv::text::CutBytes(Trim(reason), width));
}

void CombineReversal::Keep(const Refusal& refusal) {
    // The technical text first where it says more than the cashier's line.
    if (refusal.why != refusal.line) kv::trace::Write("reversal: " + refusal.why + "\n");
    lastError_ = refusal.line;
    kv::trace::Write("reversal failed: " + refusal.line + "\n");
}

bool CombineReversal::Execute(int32_t receiptNo) {
    lastError_.clear();
    receiptNo_ = receiptNo;
    clock_ = GetClockText();
    const Result result = kv::merge::RunInTransaction(updateDb_, *this);
    if (result) return true;
    Keep(result.Refused());
    return false;
}

Refusal CombineReversal::DatabaseFault(kv::merge::TransactionStage, const CDBException& error) {
    if (error.GetCategory() == CDBException::Category::Cancelled)
        return Refuse(Reason::ReversalCancelled, {},
                      "the cashier cancelled the reversal: " + std::string(error.what()));
    // Another workstation holding the rows, a lost server and the like in the cashier's words;
    // any other driver error as its first line.
    std::string reason = kv::db::CashierReason(error);
    if (reason.empty())
        reason = kv::merge::ReasonText(Reason::ReversalDatabaseError, {kv::db::ErrorLine(error)});
    return {Reason::ReversalDatabaseError, kv::text::CutBytes(reason, kv::db::kErrorLineBytes),
            "database error: " + std::string(error.what())};
}

Refusal CombineReversal::Unexpected(const char* what) {
    if (!what) return Refuse(Reason::ReversalUnknownError);
    return Refuse(Reason::ReversalUnexpected, {what});
}

Result CombineReversal::CheckLostCommit(const CDBException& lost) {
    kv::trace::Write(
        "reversal: the connection was lost during the commit: " + std::string(lost.what()) + "\n");
    bool cancelled = false;
    const Result looked = kv::merge::LookAfterLostCommit(
        updateDb_, progress_, kv::text::Gbk("正在确认撤销结果…"),
        [&]() -> Result {
            // Read under the receipt's row lock, which the lost transaction holds until the
            // server has ended it, so that what is read is final; the check writes nothing and
            // its transaction is rolled back.
            kv::db::Transaction check(updateDb_);
            CReceiptTbl receipt(&updateDb_);
            receipt.m_strFilter = Format("Invoice=%d", receiptNo_);
            receipt.Open(CRecordset::dynaset);
            // This reversal's own stamps: another workstation's reversal is not ours.
            cancelled = receipt.GetRecordCount() > 0 && receipt.Canceled == kReceiptCanceled &&
                        Trim(receipt.CxlClk) == Trim(stamp_.Clerk) &&
                        Trim(receipt.CxlTime) == clock_ && receipt.CxlDate == stamp_.BusinessDate &&
                        receipt.CxlReson == ReasonText(stamp_.Reason);
            return {};
        },
        [&](const CDBException& e) {
            return Refuse(Reason::ReversalOutcomeUnknown, {std::to_string(receiptNo_)},
                          "after the lost commit: " + std::string(e.what()));
        });
    if (!looked) return looked;
    if (cancelled) {
        kv::trace::Printf(
            "reversal: the commit's reply was lost; receipt %d is cancelled: committed\n",
            receiptNo_);
        return {};
    }
    return Refuse(Reason::ReversalNotCommitted);
}

Result CombineReversal::Steps() {
    // The receipt first: two reversals of it wait for each other here.
    CReceiptTbl receipt(&updateDb_);
    Rows rows;
    if (Result r = CheckReceipt(receipt, rows); !r) return r;
    CTransTbl cursor(&updateDb_);
    cursor.m_strFilter = "Serial=0";
    cursor.Open(CRecordset::dynaset);
    if (Result r = ReadPostings(cursor, rows); !r) return r;
    if (Result r = CheckSummary(rows); !r) return r;
    if (Result r = CheckCopies(rows); !r) return r;
    if (Result r = CheckRemainders(rows); !r) return r;
    if (Result r = CheckAmounts(rows); !r) return r;
    if (Result r = CheckOriginals(rows); !r) return r;
    if (Result r = VoidCopiesAndSummaries(cursor, rows); !r) return r;
    if (Result r = ReopenOriginals(cursor, rows); !r) return r;
    if (Result r = UpdateBalances(rows); !r) return r;
    return CancelReceipt(receipt);
}

// ---- the checks ------------------------------------------------------------------------------

Result CombineReversal::CheckReceipt(CReceiptTbl& receipt, Rows& rows) {
    receipt.m_strFilter = Format("Invoice=%d", receiptNo_);
    receipt.Open(CRecordset::dynaset);
    const std::string number = std::to_string(receiptNo_);
    if (receipt.GetRecordCount() <= 0) return Refuse(Reason::ReceiptMissing, {number});
    if (receipt.Canceled == kReceiptCanceled)
        return Refuse(Reason::ReceiptReversed,
                      {number, Trim(receipt.CxlClk), receipt.CxlDate.Format("%Y-%m-%d"),
                       Trim(receipt.CxlTime)});
    // The target's kind as the merge wrote it into the byte column (-1 is stored as 255).
    rows.kind = static_cast<int8_t>(receipt.TxfrAcctType);
    rows.target = rows.kind == kv::codes::kGuestAccount   ? receipt.TxfrGstAcct
                  : rows.kind == kv::codes::kGroupAccount ? receipt.TxfrGrpAcct
                                                          : receipt.TxfrCompAcct;
    rows.source = receipt.GstAcct;
    rows.sourceFolio = TrimRight(receipt.Folio);
    rows.targetFolio = kv::merge::TargetFolioCode(receipt.TxfrFolio);
    rows.receiptAmount = receipt.Amount;
    return {};
}

Result CombineReversal::ReadPostings(CTransTbl& cursor, Rows& rows) {
    // The rows naming the receipt in TxfrReceipt: the copies on the target, and a split's
    // remainders, which stay on the source account (the target is never the source guest).
    std::set<int32_t> copies;
    for (ReversalPosting& row :
         kv::merge::ReadReversalPostings(cursor, Format("TxfrReceipt=%d", receiptNo_))) {
        copies.insert(row.Serial);
        const bool remainder =
            row.GstAcct == rows.source &&
            !(rows.kind == kv::codes::kGuestAccount && rows.target == rows.source);
        (remainder ? rows.remainders : rows.copies).push_back(std::move(row));
    }
    if (rows.copies.empty())
        return Refuse(Reason::ReceiptWithoutCopies, {std::to_string(receiptNo_)});
    // Every other row naming the receipt: its summary and the originals, whatever their state.
    for (ReversalPosting& row :
         kv::merge::ReadReversalPostings(cursor, Format("ReceiptNo=%d", receiptNo_))) {
        if (copies.count(row.Serial)) continue;
        (row.TransCode == kv::codes::kSummaryTransCode ? rows.summaries : rows.originals)
            .push_back(std::move(row));
    }
    return {};
}

Result CombineReversal::CheckSummary(Rows& rows) {
    const std::string number = std::to_string(receiptNo_);
    if (rows.summaries.empty()) return Refuse(Reason::SummaryMissing, {number});
    if (rows.summaries.size() > 1)
        return Refuse(Reason::SummaryNotSingle, {number, std::to_string(rows.summaries.size())});
    const ReversalPosting& s = rows.summaries.front();
    if (s.Settled != kSettled)
        return PostingRefusal(Reason::SummaryNotSettled, s, StateWord(s.Settled));
    if (s.GstAcct != rows.source)
        return PostingRefusal(
            Reason::SummaryChanged, s,
            Where("帐户", std::to_string(s.GstAcct), std::to_string(rows.source)));
    if (s.Folio != rows.sourceFolio)
        return PostingRefusal(Reason::SummaryChanged, s, Where("帐本", s.Folio, rows.sourceFolio));
    rows.sourceStay = s.Register;
    return {};
}

Result CombineReversal::CheckCopies(Rows& rows) {
    // Every copy still open on the target as the receipt names it, a split one with its
    // remainder still open where the merge left it, each paired with its original
    // (ReversalPairing.h); the first copy that is not ends the checks.
    rows.remainderOf = kv::merge::RemaindersOf(rows.copies, rows.remainders);
    std::vector<const ReversalPosting*> remainderOf;
    for (std::size_t r : rows.remainderOf)
        remainderOf.push_back(r == kv::merge::kUnpaired ? nullptr : &rows.remainders[r]);
    rows.originalOf = kv::merge::PairCopies(rows.copies, rows.originals, remainderOf);
    const std::string target = std::to_string(rows.target);
    for (std::size_t i = 0; i < rows.copies.size(); ++i) {
        const ReversalPosting& copy = rows.copies[i];
        if (copy.Settled != kOpen)
            return PostingRefusal(Reason::CopyNotOpen, copy, StateWord(copy.Settled));
        if (TargetAccountOf(copy, rows.kind) != rows.target)
            return PostingRefusal(Reason::CopyNotOnTarget, copy, target);
        if (copy.Folio != rows.targetFolio)
            return PostingRefusal(Reason::CopyNotOnTarget, copy,
                                  target + " " + Where("帐本", copy.Folio, rows.targetFolio));
        if (Result r = CheckCopyStay(rows, copy); !r) return r;
        const ReversalPosting* remainder = remainderOf[i];
        if (remainder)
            if (Result r = CheckRemainder(rows, *remainder); !r) return r;
        if (rows.originalOf[i] != kv::merge::kUnpaired) continue;
        if (remainder)
            return PostingRefusal(Reason::SplitNotAddingUp, copy,
                                  std::to_string(remainder->Serial));
        return PostingRefusal(Reason::CopyChanged, copy);
    }
    return {};
}

Result CombineReversal::CheckRemainder(const Rows& rows, const ReversalPosting& remainder) {
    // Still open on the source stay and folio the receipt names, as the merge wrote it: a
    // remainder settled or moved on has its money elsewhere, and voiding it would lose that.
    if (remainder.Settled != kOpen)
        return PostingRefusal(Reason::RemainderNotOpen, remainder, StateWord(remainder.Settled));
    if (remainder.Register != rows.sourceStay)
        return PostingRefusal(
            Reason::RemainderMoved, remainder,
            Where("住店", std::to_string(remainder.Register), std::to_string(rows.sourceStay)));
    if (remainder.Folio != rows.sourceFolio)
        return PostingRefusal(Reason::RemainderMoved, remainder,
                              Where("帐本", remainder.Folio, rows.sourceFolio));
    return {};
}

Result CombineReversal::CheckRemainders(const Rows& rows) {
    // Every remainder belongs to a copy: one that follows none was not written by this merge as
    // it stands (its copy gone or moved to another receipt by hand).
    std::vector<bool> claimed(rows.remainders.size());
    for (std::size_t r : rows.remainderOf)
        if (r != kv::merge::kUnpaired) claimed[r] = true;
    for (std::size_t r = 0; r < rows.remainders.size(); ++r)
        if (!claimed[r]) return PostingRefusal(Reason::RemainderWithoutCopy, rows.remainders[r]);
    return {};
}

Result CombineReversal::CheckCopyStay(Rows& rows, const ReversalPosting& copy) {
    // A guest's copies are on one stay of the target guest (the merge's TargetRegister).
    if (rows.kind != kv::codes::kGuestAccount) return {};
    const std::string target = std::to_string(rows.target);
    if (rows.targetStay) {
        if (copy.Register == *rows.targetStay) return {};
        return PostingRefusal(
            Reason::CopyNotOnTarget, copy,
            target + " " +
                Where("住店", std::to_string(copy.Register), std::to_string(*rows.targetStay)));
    }
    CReservationTbl stay(&updateDb_);
    stay.m_strFilter = Format("Register=%d and GstAcct=%d", copy.Register, rows.target);
    stay.Open(CRecordset::snapshot);
    if (stay.GetRecordCount() <= 0)
        return PostingRefusal(Reason::CopyNotOnTarget, copy,
                              target + " " + Gbk("住店 ") + std::to_string(copy.Register));
    rows.targetStay = copy.Register;
    return {};
}

Result CombineReversal::CheckAmounts(Rows& rows) {
    // The copies' amounts as the TRANS column holds them, in whole cents; their net is the
    // receipt's and its summary's, in every column that holds it.
    CDatabase& db = updateDb_;
    const kv::merge::AmountRange posting =
        kv::merge::AmountRange::Of(db, CTransTbl::kTable, "[Amount]");
    long long debit = 0, credit = 0;
    for (const ReversalPosting& copy : rows.copies) {
        const double amount = ReadAmount(copy.Amount);
        if (!std::isfinite(amount)) return PostingRefusal(Reason::CopyAmountNotNumber, copy);
        if (!posting.Holds(amount)) return PostingRefusal(Reason::CopyAmountOutOfRange, copy);
        const std::optional<long long> cents = kv::text::WholeCents(amount);
        if (!cents) return PostingRefusal(Reason::CopyAmountNotWholeCents, copy);
        long long& sum = kv::codes::IsCharge(copy.TransCode) ? debit : credit;
        if (__builtin_add_overflow(sum, *cents, &sum))
            return Refuse(Reason::ReceiptSumOutOfRange, {std::to_string(receiptNo_), "?"});
    }
    const long long net = debit - credit;
    const std::string netText = kv::text::FormatCents(net);
    const std::string number = std::to_string(receiptNo_);
    const kv::merge::AmountRange receiptRange =
        kv::merge::AmountRange::Of(db, CReceiptTbl::kTable, "[Amount]");
    if (!receiptRange.HoldsCents(net) || !posting.HoldsCents(net))
        return Refuse(Reason::ReceiptSumOutOfRange, {number, netText});
    if (CentsIn(rows.receiptAmount, receiptRange) != net)
        return Refuse(Reason::ReceiptAmountChanged,
                      {number, kv::merge::ShownAmount(ReadAmount(rows.receiptAmount)), netText});
    const ReversalPosting& s = rows.summaries.front();
    const struct {
        const char* column;
        const char* word;  // UTF-8
        const std::string& amount;
    } summaryAmounts[] = {{"[Amount]", "金额", s.Amount},
                          {"[ForeignAmount]", "外币金额", s.ForeignAmount},
                          {"[MemoAmount]", "备忘金额", s.MemoAmount}};
    for (const auto& a : summaryAmounts)
        if (CentsIn(a.amount, kv::merge::AmountRange::Of(db, CTransTbl::kTable, a.column)) != net)
            return PostingRefusal(
                Reason::SummaryChanged, s,
                Where(a.word, kv::merge::ShownAmount(ReadAmount(a.amount)), netText));
    rows.debit = debit;
    rows.credit = credit;
    return {};
}

Result CombineReversal::CheckOriginals(const Rows& rows) {
    // Each original paired with a copy and still transferred under the receipt on the folio and
    // stay of the receipt's guest: reopened elsewhere, it would leave the balances wrong.
    std::vector<bool> paired(rows.originals.size());
    for (std::size_t original : rows.originalOf) paired[original] = true;
    for (std::size_t i = 0; i < rows.originals.size(); ++i) {
        const ReversalPosting& o = rows.originals[i];
        if (!paired[i]) return PostingRefusal(Reason::OriginalWithoutCopy, o);
        if (o.Settled != kTransferred)
            return PostingRefusal(Reason::OriginalNotMoved, o, StateWord(o.Settled));
        if (o.GstAcct != rows.source)
            return PostingRefusal(
                Reason::OriginalMoved, o,
                Where("帐户", std::to_string(o.GstAcct), std::to_string(rows.source)));
        if (o.Register != rows.sourceStay)
            return PostingRefusal(
                Reason::OriginalMoved, o,
                Where("住店", std::to_string(o.Register), std::to_string(rows.sourceStay)));
        if (o.Folio != rows.sourceFolio)
            return PostingRefusal(Reason::OriginalMoved, o,
                                  Where("帐本", o.Folio, rows.sourceFolio));
    }
    return {};
}

// ---- the writes ------------------------------------------------------------------------------

Result CombineReversal::VoidCopiesAndSummaries(CTransTbl& cursor, const Rows& rows) {
    for (const std::vector<ReversalPosting>* list :
         {&rows.copies, &rows.remainders, &rows.summaries}) {
        for (const ReversalPosting& row : *list) {
            const std::string serial = std::to_string(row.Serial);
            if (!Seek(cursor, Format("Serial=%d", row.Serial)))
                return Refuse(Reason::RowGone, {serial});
            cursor.Edit();
            cursor.Settled = kVoided;
            cursor.VoidDate = stamp_.BusinessDate;
            cursor.VoidTime = clock_;
            cursor.VoidClerk = stamp_.Clerk;
            if (!cursor.Update()) return Refuse(Reason::RowNotVoided, {serial});
        }
    }
    return {};
}

Result CombineReversal::ReopenOriginals(CTransTbl& cursor, const Rows& rows) {
    // Each original open again, with what its copy carries (a NULL stays NULL).
    CTransTbl copyRow(&updateDb_);
    copyRow.m_strFilter = "Serial=0";
    copyRow.Open(CRecordset::dynaset);
    for (std::size_t i = 0; i < rows.copies.size(); ++i) {
        const ReversalPosting& original = rows.originals[rows.originalOf[i]];
        if (!Seek(copyRow, Format("Serial=%d", rows.copies[i].Serial)) ||
            !Seek(cursor, Format("Serial=%d", original.Serial)))
            return PostingRefusal(Reason::OriginalGone, original);
        cursor.Edit();
        kv::db::AssignFields(cursor, copyRow, kv::merge::NotRestored());
        cursor.Settled = kOpen;
        if (!cursor.Update()) return PostingRefusal(Reason::OriginalNotReopened, original);
    }
    return {};
}

Result CombineReversal::UpdateBalances(const Rows& rows) {
    // The inverse of what the batch of this receipt did to both sides, on the folios the
    // receipt names.
    const std::vector<kv::merge::SourceMove> moves = {
        {rows.source, rows.sourceFolio, 0, rows.debit, rows.credit}};
    const kv::merge::BalanceTarget target{rows.kind, rows.target, rows.targetFolio};
    kv::merge::Balances balances(
        updateDb_, -1,
        [this, &rows](const BalanceMiss& miss) { return BalanceRefusal(rows, miss); },
        [this] {
            return kv::merge::ChangeStamp{stamp_.Clerk, stamp_.BusinessDate, clock_};
        });
    return balances.Apply(moves, target);
}

Refusal CombineReversal::BalanceRefusal(const Rows& rows, const BalanceMiss& miss) const {
    const std::string source = std::to_string(rows.source), target = std::to_string(rows.target);
    if (miss.outOfRange) {
        std::string whose;
        switch (miss.row) {
            case BalanceMiss::SourceFolio:
                whose = Gbk("帐户 ") + source + Gbk(" 帐本 ") + rows.sourceFolio;
                break;
            case BalanceMiss::SourceProfile:
                whose = Gbk("客人档案 ") + source;
                break;
            case BalanceMiss::TargetFolio:
                whose = Gbk("目标帐户 ") + target + Gbk(" 帐本 ") + rows.targetFolio;
                break;
            case BalanceMiss::TargetProfile:
                whose = Gbk("目标") + ProfileWord(rows.kind) + Gbk("档案 ") + target;
                break;
        }
        return Refuse(Reason::BalanceOutOfRange,
                      {whose, kv::merge::BalanceColumnWord(miss.column), miss.amount}, miss.why);
    }
    switch (miss.row) {
        case BalanceMiss::SourceFolio:
            return miss.missing ? Refuse(Reason::ReversalFolioMissing, {source, rows.sourceFolio})
                                : Refuse(Reason::ReversalFolioNotWritten, {source});
        case BalanceMiss::SourceProfile:
            return Refuse(
                miss.missing ? Reason::ReversalProfileMissing : Reason::ReversalProfileNotWritten,
                {source});
        case BalanceMiss::TargetFolio:
            return miss.missing
                       ? Refuse(Reason::ReversalTargetFolioMissing, {target, rows.targetFolio})
                       : Refuse(Reason::ReversalTargetFolioNotWritten, {target});
        case BalanceMiss::TargetProfile:
            break;
    }
    return Refuse(miss.missing ? Reason::ReversalTargetProfileMissing
                               : Reason::ReversalTargetProfileNotWritten,
                  {ProfileWord(rows.kind), target});
}

Result CombineReversal::CancelReceipt(CReceiptTbl& receipt) {
    receipt.Edit();
    receipt.Canceled = kReceiptCanceled;
    receipt.CxlClk = stamp_.Clerk;
    receipt.CxlDate = stamp_.BusinessDate;
    receipt.CxlTime = clock_;
    receipt.CxlReson = ReasonText(stamp_.Reason);
    if (!receipt.Update()) return Refuse(Reason::ReceiptNotWritten, {std::to_string(receiptNo_)});
    return {};
}
