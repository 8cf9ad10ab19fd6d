// One batch of a merge: the picked postings of one source account on one folio letter, moved
// under one new receipt, each rewritten as transferred and copied onto the target, closed on
// the source by one settled summary posting.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dialogs/MergeRun.h"
#include "dialogs/MergeText.h"
#include "dialogs/PostingRecheck.h"
#include "module/public.h"
#include "platform/db/Exception.h"
#include "platform/db/Fields.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "records/ReceiptTbl.h"
#include "records/TransTbl.h"

using kv::text::CutBytes;
using kv::text::Format;
using kv::text::FormatAmount;
using kv::text::Trim;
using kv::text::TrimRight;
using namespace kv::merge;

namespace {

// The columns a copy does not carry over: the key the database numbers, and PosID.
constexpr std::string_view kNotCopied[] = {"[Serial]", "[PosID]"};

// The folio letter of a loaded posting, as the batch compares it.
std::string LetterOf(const TransItem& item) {
    return TrimRight(item.Folio);
}

// After a rewrite that changed fewer rows than it should: the first posting of the cursor's
// filter that does not carry the receipt, for the cashier's reason; 0 when none is found.
}  // namespace

// The record sets of the batches, kept from one batch to the next with their statement texts.
struct MergeRun::BatchSets {
    explicit BatchSets(CDatabase& db) : receipt(&db), cursor(&db), added(&db) {
        receipt.Open(CRecordset::dynaset);
        cursor.m_strFilter = "Serial=0";
        cursor.Open(CRecordset::dynaset);
        added.m_strFilter = "Serial=0";
        added.Open(CRecordset::dynaset);
    }
    CReceiptTbl receipt;
    CTransTbl cursor;  // the postings as locked and re-checked
    CTransTbl added;   // the copies and the summary, never read
};

MergeRun::MergeRun(CDatabase& updateDb, CDatabase& /*queryDb*/, const MergeTarget& target,
                   AccountSet& accounts, Postings& postings)
    : updateDb_(updateDb), target_(target), accounts_(accounts), postings_(postings) {}

MergeRun::~MergeRun() = default;

void MergeRun::EndBatches() {
    sets_.reset();
}

namespace {

int32_t NotRewritten(CTransTbl& cursor, int32_t receiptNo) {
    cursor.Requery();
    for (cursor.MoveFirst(); !cursor.IsEOF(); cursor.MoveNext())
        if (cursor.Settled != kTransferred || cursor.ReceiptNo != receiptNo) return cursor.Serial;
    return 0;
}

}  // namespace

void MergeRun::CopyTransFields(CTransTbl& destination, const CTransTbl& source) {
    // Every field is assigned, zeros included, so that an addition writes each of them: the
    // copy must not take a hotel database's defaults (a Settled of NULL or 9 is not open).
    // DoFieldExchange only reports where the fields are; the source is read, never changed.
    kv::db::AssignFields(destination, const_cast<CTransTbl&>(source), kNotCopied);
}

void MergeRun::FillCombRow(CTransTbl& cursor, double amount, int32_t receiptNo, int accountIndex,
                           const std::string& letter) {
    const MergeAccount& account = accounts_[static_cast<std::size_t>(accountIndex)];
    const std::string amountText = FormatAmount(amount);
    cursor.Register = account.Register;
    cursor.GstAcct = account.GstAcct;
    cursor.GrpAcct = -1;
    cursor.CompanyAcct = -1;
    cursor.Date = target_.BusinessDate;
    cursor.MemoDate = target_.BusinessDate;
    cursor.ReceiptDate = target_.BusinessDate;
    cursor.Time = GetClockText();
    cursor.ReceiptTime = TrimRight(GetClockText());
    cursor.TransCode = kSummaryTransCode;
    cursor.Room = Trim(target_.TargetRoom);
    cursor.Refer = kv::merge::SummaryDescription(target_.TargetAcctType, target_.TargetRoom,
                                                 target_.TargetName);
    cursor.Folio = TrimRight(letter);
    cursor.Amount = amountText;
    cursor.ForeignAmount = amountText;
    cursor.MemoAmount = amountText;
    cursor.ExCode = "";
    cursor.ExRate = "1";
    cursor.Discount = "0";
    cursor.Comment = kv::merge::kSummaryComment;
    cursor.ReceiptNo = receiptNo;
    cursor.Settled = kSettled;
    cursor.Clerk = TrimRight(target_.Clerk);
    cursor.SettledClerk = TrimRight(target_.Clerk);
    cursor.Mark = kMergeMark;
    cursor.Persons = -1;
    cursor.Meal = -1;
}

BatchResult MergeRun::MergeFolioBatch(int accountIndex, double& debit, double& credit,
                                      std::string& letter) {
    debit = 0;
    credit = 0;
    letter.clear();
    if (accountIndex < 0 || static_cast<std::size_t>(accountIndex) >= accounts_.size())
        return kBatchNone;
    try {
        return MoveBatch(accountIndex, debit, credit, letter);
    } catch (const CDBException& e) {
        DbFail("moving a batch", e);
        return kBatchFailed;
    }
}

BatchResult MergeRun::MoveBatch(int accountIndex, double& debit, double& credit,
                                std::string& letter) {
    Batch batch(accounts_[static_cast<std::size_t>(accountIndex)]);
    if (!PickBatch(accountIndex, batch)) return kBatchNone;
    letter = batch.letter;
    if (!CheckListed(batch)) return kBatchFailed;
    debit = batch.debit;
    credit = batch.credit;

    if (!sets_) sets_ = std::make_unique<BatchSets>(updateDb_);
    BatchSets& s = *sets_;
    if (!AddReceipt(s.receipt, batch) || !RewriteAndCopy(s.cursor, s.added, batch) ||
        !AddSummary(s.added, batch, accountIndex) || !CompleteReceipt(s.receipt, batch))
        return kBatchFailed;
    for (TransItem* p : batch.postings) p->Picked = false;
    return batch.more ? kBatchMore : kBatchLast;
}

bool MergeRun::PickBatch(int accountIndex, Batch& batch) {
    const MergeAccount& account = batch.account;
    // The postings come account by account in AccountSet order: an account's postings lie
    // together, after those of every account before it.
    auto known = scanFrom_.upper_bound(accountIndex);
    std::size_t i = known == scanFrom_.begin() ? 0 : std::prev(known)->second;
    bool seen = false;
    for (; i < postings_.Count(); ++i) {
        TransItem& p = postings_[i];
        if (p.Register != account.Register || p.GstAcct != account.GstAcct) {
            if (seen) break;
            continue;
        }
        if (!seen) scanFrom_[accountIndex] = i;
        seen = true;
        if (!p.Picked) continue;
        if (batch.postings.empty()) {
            // The first picked posting opens the batch and names its folio.
            batch.letter = LetterOf(p);
        } else if (LetterOf(p) != batch.letter) {
            batch.more = true;  // left for a later batch
            continue;
        }
        batch.postings.push_back(&p);
        // A blank letter fails the batch before anything is written.
        if (batch.letter.empty()) break;
    }
    return !batch.postings.empty();
}

bool MergeRun::CheckListed(Batch& batch) {
    if (batch.letter.empty())
        return Fail(Format("posting %d of account %d has no folio letter",
                           batch.postings.front()->Serial, batch.account.GstAcct),
                    PostingReason(Reason::PostingWithoutFolio, *batch.postings.front()));
    for (const TransItem* p : batch.postings) {
        // atof reads "NaN" and "inf" too; no such value may reach a balance.
        if (!std::isfinite(p->Amount))
            return Fail(Format("posting %d has no finite amount", p->Serial),
                        PostingReason(Reason::PostingAmountDamaged, *p));
        // The hotel keeps two decimals: a finer amount is damage, and its rounding would make
        // the two sides of the merge differ.
        if (!kv::text::IsWholeCents(p->Amount))
            return Fail(
                Format("posting %d has an amount finer than a cent (%.6f)", p->Serial, p->Amount),
                PostingReason(Reason::PostingAmountDamaged, *p));
        if (IsCharge(p->TransCode))
            batch.debit += p->Amount;
        else
            batch.credit += p->Amount;
    }
    return true;
}

bool MergeRun::AddReceipt(CReceiptTbl& receipt, Batch& batch) {
    receipt.AddNew();
    receipt.Date = target_.BusinessDate;
    receipt.Time = GetClockText();
    receipt.Clerk = target_.Clerk;
    receipt.Amount = "10";  // provisional, until the batch has moved
    receipt.Folio = batch.letter;
    if (!receipt.Update()) return Fail("the new receipt was not added");
    // The addition hands back the number the database gave it.
    batch.receiptNo = receipt.Invoice;
    if (batch.receiptNo <= 0)
        return Fail(Format("the new receipt has no number (%d)", batch.receiptNo));
    return true;
}

bool MergeRun::RewriteAndCopy(CTransTbl& cursor, CTransTbl& copies, Batch& batch) {
    MergeAccount& account = batch.account;
    account.Room = Trim(account.Room);
    account.GstName = Trim(account.GstName);
    std::vector<std::string> recheck;
    for (const RecheckColumn& column : RecheckColumns()) recheck.push_back(column.name);

    const std::size_t count = batch.postings.size();
    for (std::size_t first = 0; first < count; first += CRecordset::kMaxSetRows) {
        const std::size_t end = std::min(count, first + CRecordset::kMaxSetRows);
        // Lock and re-check: the dynaset locks the rows for the rest of the transaction; a
        // posting that another workstation moved, settled or changed since it was listed must
        // not move.
        std::string serials;
        for (std::size_t i = first; i < end; ++i)
            serials += Format(i == first ? "%d" : ",%d", batch.postings[i]->Serial);
        cursor.m_strFilter = "Serial IN (" + serials + ")";
        cursor.Requery();
        std::unordered_map<int32_t, long> rowOf;
        long row = 0;
        for (cursor.MoveFirst(); !cursor.IsEOF(); cursor.MoveNext()) rowOf[cursor.Serial] = ++row;
        for (std::size_t i = first; i < end; ++i) {
            const TransItem& p = *batch.postings[i];
            auto found = rowOf.find(p.Serial);
            if (found == rowOf.end())
                return Fail(Format("posting %d is gone", p.Serial),
                            PostingReason(Reason::PostingChanged, p));
            cursor.SetAbsolutePosition(found->second);
            if (cursor.Settled != kOpen)
                return Fail(Format("posting %d is no longer open (state %d)", p.Serial,
                                   static_cast<int>(cursor.Settled)),
                            PostingReason(Reason::PostingChanged, p));
            // The batch's sums and the balances come from the listed posting, the copy
            // carries the row: both must still be the same money on the same folio of the
            // same account.
            if (const RecheckColumn* changed = FirstDifference(p, cursor))
                return Fail(
                    Format("posting %d changed since it was listed (%s)", p.Serial, changed->name),
                    PostingReason(Reason::PostingChanged, p));
            copies.AddNew();
            FillCopy(copies, cursor, account, batch.receiptNo);
            copies.QueueNew();
        }

        // Rewrite as transferred, while each row still holds what was re-checked; the clock
        // text is read once for the statement.
        cursor.Settled = kTransferred;
        cursor.ReceiptNo = batch.receiptNo;
        cursor.ReceiptDate = target_.BusinessDate;
        cursor.ReceiptTime = GetClockText();
        cursor.SettledClerk = target_.Clerk;
        const long rewritten = cursor.UpdateRowsRead(
            {"[Settled]", "[ReceiptNo]", "[ReceiptDate]", "[ReceiptTime]", "[SettledClerk]"},
            recheck);
        if (rewritten != static_cast<long>(end - first))
            return Fail(Format("posting %d was not rewritten (%ld of %zu)",
                               NotRewritten(cursor, batch.receiptNo), rewritten, end - first));
        moved_ += end - first;
        if (!Report(account)) return false;
    }

    // The copies on the target, in posting order, so that their serials ascend as listed.
    const long added = copies.WriteQueued();
    if (added != static_cast<long>(count))
        return Fail(
            Format("the copy of posting %d or of one after it on receipt %d was not added "
                   "(%ld of %zu)",
                   batch.postings.front()->Serial, batch.receiptNo, added, count));
    return true;
}

void MergeRun::FillCopy(CTransTbl& copy, const CTransTbl& original, const MergeAccount& account,
                        int32_t receiptNo) {
    CopyTransFields(copy, original);
    copy.Date = target_.BusinessDate;
    copy.Audit = kCopyAudit;
    copy.Mark = kMergeMark;
    copy.TxfrGstAcct = account.GstAcct;
    copy.TxfrGrpAcct = -1;
    copy.TxfrCompAcct = -1;
    copy.TxfrReceipt = receiptNo;
    copy.TxfrRoom = Trim(CutBytes(account.Room, kv::merge::kTxfrRoomBytes));
    copy.TxfrName = Trim(CutBytes(account.GstName, kv::merge::kTxfrNameBytes));
    copy.Refer = kv::merge::CopyDescription(original.Refer, account.Room, account.GstName);
    copy.Comment = Trim(original.Comment);
    copy.GstAcct = -1;
    copy.GrpAcct = -1;
    copy.CompanyAcct = -1;
    copy.Register = -1;
    switch (target_.TargetAcctType) {
        case kGuestAccount:
            copy.GstAcct = target_.TargetAcct;
            copy.Register = target_.TargetRegister;
            break;
        case kGroupAccount:
            copy.GrpAcct = target_.TargetAcct;
            break;
        default:
            copy.CompanyAcct = target_.TargetAcct;
            break;
    }
    copy.Folio = kv::merge::TargetFolioCode(target_.TargetFolio);
}

bool MergeRun::AddSummary(CTransTbl& added, const Batch& batch, int accountIndex) {
    added.AddNew();
    FillCombRow(added, batch.debit - batch.credit, batch.receiptNo, accountIndex, batch.letter);
    added.QueueNew();
    if (added.WriteQueued() != 1)
        return Fail(Format("the summary of receipt %d was not added", batch.receiptNo));
    return true;
}

bool MergeRun::CompleteReceipt(CReceiptTbl& receipt, const Batch& batch) {
    std::vector<std::string> columns = {"[GstAcct]",    "[Date]",      "[Time]",
                                        "[Clerk]",      "[Amount]",    "[Folio]",
                                        "[CityLedger]", "[TxfrFolio]", "[TxfrAcctType]"};
    receipt.GstAcct = batch.account.GstAcct;
    receipt.Date = target_.BusinessDate;
    receipt.Time = GetClockText();
    receipt.Clerk = target_.Clerk;
    receipt.Amount = FormatAmount(batch.debit - batch.credit);
    receipt.Folio = batch.letter;
    receipt.CityLedger = 0;
    receipt.TxfrFolio = kv::merge::TargetFolioCode(target_.TargetFolio);
    switch (target_.TargetAcctType) {
        case kGuestAccount:
            receipt.TxfrGstAcct = target_.TargetAcct;
            receipt.TxfrRoom = TrimRight(target_.TargetRoom);
            columns.insert(columns.end(), {"[TxfrGstAcct]", "[TxfrRoom]"});
            break;
        case kGroupAccount:
            receipt.TxfrGrpAcct = target_.TargetAcct;
            columns.push_back("[TxfrGrpAcct]");
            break;
        default:
            receipt.TxfrCompAcct = target_.TargetAcct;
            columns.push_back("[TxfrCompAcct]");
            break;
    }
    receipt.TxfrAcctType = static_cast<uint8_t>(target_.TargetAcctType);
    if (receipt.UpdateKeys({batch.receiptNo}, columns) != 1)
        return Fail(Format("receipt %d was not completed", batch.receiptNo));
    receipts_.push_back({batch.receiptNo, batch.account.GstAcct,
                         std::llround((batch.debit - batch.credit) * 100.0)});
    return true;
}
