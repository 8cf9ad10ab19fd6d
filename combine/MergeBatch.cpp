// The batches of a merge: the picked postings of one source account on one folio letter, moved
// under one new receipt, each rewritten as transferred and copied onto the target, closed on
// the source by one settled summary posting. The batches of a whole merge go together: their
// receipts in one statement, their postings chunk by chunk, their receipts completed in one.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "combine/MergeRun.h"
#include "combine/MergeText.h"
#include "combine/PostingRecheck.h"
#include "platform/db/Exception.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "records/ReceiptTbl.h"
#include "records/TransCheckTbl.h"
#include "records/TransTbl.h"

using kv::text::CutBytes;
using kv::text::Format;
using kv::text::FormatAmount;
using kv::text::Trim;
using kv::text::TrimRight;
using namespace kv::codes;
using namespace kv::merge;

namespace {

// The column a copy does not carry over besides the key the database numbers.
const std::vector<std::string> kNotCopied = {"[PosID]"};

// What a rewrite sets on a moved posting.
const std::vector<std::string> kRewritten = {"[Settled]", "[ReceiptNo]", "[ReceiptDate]",
                                             "[ReceiptTime]", "[SettledClerk]"};

// The folio letter of a loaded posting, as the batch compares it.
std::string LetterOf(const TransItem& item) {
    return TrimRight(item.Folio);
}

}  // namespace

// The record sets of the batches, kept from one batch to the next with their statement texts.
struct MergeRun::BatchSets {
    explicit BatchSets(CDatabase& db) : receipt(&db), check(&db), added(&db) {
        receipt.m_strFilter = "Invoice=0";
        receipt.Open(CRecordset::dynaset);
        check.m_strFilter = "Serial=0";
        check.Open(CRecordset::dynaset);
        added.m_strFilter = "Serial=0";
        added.Open(CRecordset::dynaset);
    }
    CReceiptTbl receipt;
    CTransCheckTbl check;  // the postings as locked and re-checked, and their rewrites
    CTransTbl added;       // the copies and the summaries, never read
};

MergeRun::MergeRun(CDatabase& updateDb, CDatabase& /*queryDb*/, const MergeTarget& target,
                   AccountSet& accounts, Postings& postings)
    : updateDb_(updateDb), target_(target), accounts_(accounts), postings_(postings) {}

MergeRun::~MergeRun() = default;

void MergeRun::EndBatches() {
    sets_.reset();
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
        Plan plan;
        plan.emplace_back(accounts_[static_cast<std::size_t>(accountIndex)], accountIndex);
        Batch& batch = plan.back();
        if (!PickBatch(accountIndex, batch)) return kBatchNone;
        letter = batch.letter;
        if (!CheckListed(batch)) return kBatchFailed;
        debit = batch.debit;
        credit = batch.credit;
        if (!MoveBatches(plan)) return kBatchFailed;
        for (TransItem* p : batch.postings) p->Picked = false;
        return batch.more ? kBatchMore : kBatchLast;
    } catch (const CDBException& e) {
        DbFail("moving a batch", e);
        return kBatchFailed;
    }
}

bool MergeRun::PlanBatches(Plan& plan) {
    for (std::size_t a = 0; a < accounts_.size(); ++a) {
        MergeAccount& account = accounts_[a];
        if (!Report(account)) return false;
        for (;;) {
            Batch batch(account, static_cast<int>(a));
            if (!PickBatch(static_cast<int>(a), batch)) break;
            if (!CheckListed(batch)) return false;
            // The next pick of the account starts from its next letter.
            for (TransItem* p : batch.postings) {
                p->Picked = false;
                planned_.push_back(p);
            }
            const bool more = batch.more;
            plan.push_back(std::move(batch));
            if (!more) break;
        }
    }
    return true;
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
    // The copies carry the account's texts as the batch moves them.
    batch.account.Room = Trim(batch.account.Room);
    batch.account.GstName = Trim(batch.account.GstName);
    return true;
}

bool MergeRun::MoveBatches(Plan& plan) {
    if (plan.empty()) return true;
    if (!sets_) sets_ = std::make_unique<BatchSets>(updateDb_);
    BatchSets& s = *sets_;
    if (!AddReceipts(s.receipt, plan)) return false;
    std::vector<std::pair<Batch*, TransItem*>> postings;
    for (Batch& b : plan)
        for (TransItem* p : b.postings) postings.emplace_back(&b, p);
    for (std::size_t first = 0; first < postings.size(); first += CRecordset::kMaxSetRows)
        if (!MoveChunk(s.check, s.added, postings, first,
                       std::min(postings.size(), first + CRecordset::kMaxSetRows)))
            return false;
    return CompleteReceipts(s.receipt, plan);
}

bool MergeRun::AddReceipts(CReceiptTbl& receipt, Plan& plan) {
    for (const Batch& b : plan) {
        receipt.AddNew();
        receipt.Date = target_.BusinessDate;
        receipt.Time = GetClockText();
        receipt.Clerk = target_.Clerk;
        receipt.Amount = "10";  // provisional, until the batch has moved
        receipt.Folio = b.letter;
        receipt.QueueNew();
    }
    // The additions hand back the numbers the database gave them, in the order added.
    const std::vector<long long> numbers = receipt.WriteQueuedKeys();
    if (numbers.size() != plan.size())
        return Fail(Format("the new receipt was not added (%zu of %zu receipts)", numbers.size(),
                           plan.size()));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (numbers[i] <= 0 || numbers[i] > INT32_MAX)
            return Fail(Format("the new receipt has no number (%lld)", numbers[i]));
        plan[i].receiptNo = static_cast<int32_t>(numbers[i]);
    }
    return true;
}

bool MergeRun::MoveChunk(CTransCheckTbl& check, CTransTbl& added,
                         const std::vector<std::pair<Batch*, TransItem*>>& postings,
                         std::size_t first, std::size_t end) {
    // Lock and re-check: the dynaset locks the rows for the rest of the transaction; a posting
    // that another workstation moved, settled or changed since it was listed must not move.
    std::string serials;
    for (std::size_t i = first; i < end; ++i)
        serials += Format(i == first ? "%d" : ",%d", postings[i].second->Serial);
    check.m_strFilter = "Serial IN (" + serials + ")";
    check.Requery();
    std::unordered_map<int32_t, long> rowOf;
    long row = 0;
    for (check.MoveFirst(); !check.IsEOF(); check.MoveNext()) rowOf[check.Serial] = ++row;
    std::vector<long> rows;
    rows.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        const TransItem& p = *postings[i].second;
        auto found = rowOf.find(p.Serial);
        if (found == rowOf.end())
            return Fail(Format("posting %d is gone", p.Serial),
                        PostingReason(Reason::PostingChanged, p));
        check.SetAbsolutePosition(found->second);
        if (check.Settled != kOpen)
            return Fail(Format("posting %d is no longer open (state %d)", p.Serial,
                               static_cast<int>(check.Settled)),
                        PostingReason(Reason::PostingChanged, p));
        // The batch's sums and the balances come from the listed posting, the copy carries
        // the row: both must still be the same money on the same folio of the same account.
        if (const RecheckColumn* changed = FirstDifference(p, check))
            return Fail(
                Format("posting %d changed since it was listed (%s)", p.Serial, changed->name),
                PostingReason(Reason::PostingChanged, p));
        rows.push_back(found->second);
    }

    // The copies on the target, read from their postings before the rewrite, in list order so
    // that their serials ascend as listed; each batch's summary after its last copy.
    std::size_t summaries = 0;
    for (std::size_t i = first; i < end; ++i) {
        const Batch& b = *postings[i].first;
        check.SetAbsolutePosition(rows[i - first]);
        added.AddNew();
        FillCopy(added, check, b.account, b.receiptNo);
        added.QueueCopy(postings[i].second->Serial, kNotCopied);
        if (i + 1 == postings.size() || postings[i + 1].first != &b) {
            added.AddNew();
            FillCombRow(added, b.debit - b.credit, b.receiptNo, b.accountIndex, b.letter);
            added.QueueNew();
            ++summaries;
        }
    }
    const long copied = added.WriteQueued();
    if (copied != static_cast<long>(end - first + summaries))
        return Fail(MissingCopy(postings, first, end, copied));

    // Rewrite as transferred, while each row still holds what was re-checked; the clock text
    // is read once for the statement.
    const std::string clock = GetClockText();
    for (std::size_t i = first; i < end; ++i) {
        check.SetAbsolutePosition(rows[i - first]);
        check.Settled = kTransferred;
        check.ReceiptNo = postings[i].first->receiptNo;
        check.ReceiptDate = target_.BusinessDate;
        check.ReceiptTime = clock;
        check.SettledClerk = target_.Clerk;
        check.QueueRowUpdate(kRewritten);
    }
    std::vector<std::string> recheck;
    for (const RecheckColumn& column : RecheckColumns()) recheck.push_back(column.name);
    const long rewritten = check.UpdateQueued(recheck);
    if (rewritten != static_cast<long>(end - first)) {
        // The first posting of the chunk that does not carry its receipt, for the trace.
        int32_t firstNot = 0;
        check.Requery();
        for (check.MoveFirst(); !check.IsEOF() && firstNot == 0; check.MoveNext())
            for (std::size_t i = first; i < end; ++i)
                if (postings[i].second->Serial == check.Serial &&
                    (check.Settled != kTransferred ||
                     check.ReceiptNo != postings[i].first->receiptNo))
                    firstNot = check.Serial;
        return Fail(
            Format("posting %d was not rewritten (%ld of %zu)", firstNot, rewritten, end - first));
    }
    moved_ += end - first;
    return Report(postings[end - 1].first->account);
}

std::string MergeRun::MissingCopy(const std::vector<std::pair<Batch*, TransItem*>>& postings,
                                  std::size_t first, std::size_t end, long added) {
    // Which batch of the chunk lacks a copy or its summary: the rows that name its receipt.
    std::string receipts;
    std::vector<const Batch*> batches;
    for (std::size_t i = first; i < end; ++i)
        if (batches.empty() || batches.back() != postings[i].first) {
            batches.push_back(postings[i].first);
            receipts += Format(receipts.empty() ? "%d" : ",%d", postings[i].first->receiptNo);
        }
    CTransTbl rows(&updateDb_);
    rows.m_strFilter = "TxfrReceipt IN (" + receipts + ") or (ReceiptNo IN (" + receipts +
                       ") and TransCode=" + std::to_string(kSummaryTransCode) + ")";
    rows.Open(CRecordset::snapshot);
    std::map<int32_t, std::size_t> copies;
    std::set<int32_t> summaries;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        if (rows.TransCode == kSummaryTransCode && rows.Settled == kSettled)
            summaries.insert(rows.ReceiptNo);
        else
            ++copies[rows.TxfrReceipt];
    }
    for (const Batch* b : batches) {
        std::size_t expected = 0;
        const TransItem* firstOfBatch = nullptr;
        for (std::size_t i = first; i < end; ++i)
            if (postings[i].first == b) {
                ++expected;
                if (!firstOfBatch) firstOfBatch = postings[i].second;
            }
        if (copies[b->receiptNo] != expected)
            return Format(
                "the copy of posting %d or of one after it on receipt %d was not added "
                "(%zu of %zu; %ld rows added)",
                firstOfBatch->Serial, b->receiptNo, copies[b->receiptNo], expected, added);
    }
    for (const Batch* b : batches)
        if (!summaries.count(b->receiptNo) &&
            (b == batches.back() ? end == postings.size() || postings[end].first != b : true))
            return Format("the summary of receipt %d was not added", b->receiptNo);
    return Format("the copies of postings %d to %d and their summaries were not all added (%ld)",
                  postings[first].second->Serial, postings[end - 1].second->Serial, added);
}

void MergeRun::FillCopy(CTransTbl& copy, const CTransCheckTbl& original,
                        const MergeAccount& account, int32_t receiptNo) {
    // Every other column but the key and PosID is the posting's, read in the statement.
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
        case kv::codes::kGuestAccount:
            copy.GstAcct = target_.TargetAcct;
            copy.Register = target_.TargetRegister;
            break;
        case kv::codes::kGroupAccount:
            copy.GrpAcct = target_.TargetAcct;
            break;
        default:
            copy.CompanyAcct = target_.TargetAcct;
            break;
    }
    copy.Folio = kv::merge::TargetFolioCode(target_.TargetFolio);
}

bool MergeRun::CompleteReceipts(CReceiptTbl& receipt, const Plan& plan) {
    std::vector<std::string> columns = {"[GstAcct]",    "[Date]",      "[Time]",
                                        "[Clerk]",      "[Amount]",    "[Folio]",
                                        "[CityLedger]", "[TxfrFolio]", "[TxfrAcctType]"};
    switch (target_.TargetAcctType) {
        case kv::codes::kGuestAccount:
            columns.insert(columns.end(), {"[TxfrGstAcct]", "[TxfrRoom]"});
            break;
        case kv::codes::kGroupAccount:
            columns.push_back("[TxfrGrpAcct]");
            break;
        default:
            columns.push_back("[TxfrCompAcct]");
            break;
    }
    for (const Batch& b : plan) {
        receipt.GstAcct = b.account.GstAcct;
        receipt.Date = target_.BusinessDate;
        receipt.Time = GetClockText();
        receipt.Clerk = target_.Clerk;
        receipt.Amount = FormatAmount(b.debit - b.credit);
        receipt.Folio = b.letter;
        receipt.CityLedger = 0;
        receipt.TxfrFolio = kv::merge::TargetFolioCode(target_.TargetFolio);
        receipt.TxfrGstAcct = target_.TargetAcct;
        receipt.TxfrRoom = TrimRight(target_.TargetRoom);
        receipt.TxfrGrpAcct = target_.TargetAcct;
        receipt.TxfrCompAcct = target_.TargetAcct;
        receipt.TxfrAcctType = static_cast<uint8_t>(target_.TargetAcctType);
        receipt.QueueKeyUpdate(b.receiptNo, columns);
    }
    const long completed = receipt.UpdateQueued();
    if (completed != static_cast<long>(plan.size())) {
        // The first receipt that does not name its account, for the trace.
        int32_t firstNot = 0;
        std::string numbers;
        for (const Batch& b : plan) numbers += Format(numbers.empty() ? "%d" : ",%d", b.receiptNo);
        CReceiptTbl rows(&updateDb_);
        rows.m_strFilter = "Invoice IN (" + numbers + ")";
        rows.Open(CRecordset::snapshot);
        std::map<int32_t, int32_t> accountOf;
        for (; !rows.IsEOF(); rows.MoveNext()) accountOf[rows.Invoice] = rows.GstAcct;
        for (const Batch& b : plan)
            if (firstNot == 0 && accountOf[b.receiptNo] != b.account.GstAcct)
                firstNot = b.receiptNo;
        return Fail(
            Format("receipt %d was not completed (%ld of %zu)", firstNot, completed, plan.size()));
    }
    for (const Batch& b : plan)
        receipts_.push_back(
            {b.receiptNo, b.account.GstAcct, std::llround((b.debit - b.credit) * 100.0)});
    return true;
}
