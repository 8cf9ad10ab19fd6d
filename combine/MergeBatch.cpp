// The batches of a merge: the picked postings of one source account on one folio letter, moved
// under one new receipt, each rewritten as transferred and copied onto the target (a split one
// with its part, and its remainder left open on the source), closed on the source by one
// settled summary posting. The batches of a whole merge go together: their
// receipts in one statement, their postings chunk by chunk, their receipts completed in one.
#include "combine/MergeBatch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "combine/AmountRange.h"
#include "combine/MergeText.h"
#include "combine/PostingRecheck.h"
#include "combine/SplitPart.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "records/ReceiptTbl.h"
#include "records/TransCheckTbl.h"
#include "records/TransSplitTbl.h"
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

// A posting's refusal: its room, description and amount put into reason's line.
Refusal PostingRefusal(Reason reason, const TransItem& posting, std::string why) {
    return Refuse(reason,
                  {Trim(posting.Room), Trim(posting.Refer), kv::merge::ShownAmount(posting.Amount)},
                  std::move(why));
}

// A batch whose sums the columns cannot hold: its account, folio and net put into the line.
Refusal BatchRefusal(const MergeBatch& batch, long long net) {
    const std::string shown = kv::merge::ShownAmount(static_cast<double>(net) / 100.0);
    return Refuse(Reason::BatchOutOfRange,
                  {Trim(batch.account.Room), Trim(batch.account.GstName), batch.letter, shown},
                  Format("the net of account %d's folio %s is out of the columns' range (%s)",
                         batch.account.GstAcct, batch.letter.c_str(), shown.c_str()));
}

}  // namespace

// The record sets of the batches, kept from one batch to the next with their statement texts.
struct MergeBatches::BatchSets {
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

struct MergeBatches::Ranges {
    explicit Ranges(CDatabase& db)
        : posting(AmountRange::Of(db, CTransTbl::kTable, "[Amount]")),
          foreign(AmountRange::Of(db, CTransTbl::kTable, "[ForeignAmount]")),
          memo(AmountRange::Of(db, CTransTbl::kTable, "[MemoAmount]")),
          summary{posting, foreign, memo, AmountRange::Of(db, CReceiptTbl::kTable, "[Amount]")} {}
    AmountRange posting, foreign, memo;
    // What a batch's net is written into: the summary's Amount, ForeignAmount and MemoAmount,
    // the receipt's Amount.
    AmountRange summary[4];
};

const MergeBatches::Ranges& MergeBatches::AmountRanges() {
    if (!ranges_) ranges_ = std::make_unique<Ranges>(updateDb_);
    return *ranges_;
}

MergeBatches::MergeBatches(CDatabase& updateDb, const MergeTarget& target, AccountSet& accounts,
                           Postings& postings)
    : updateDb_(updateDb), target_(target), accounts_(accounts), postings_(postings) {}

MergeBatches::~MergeBatches() = default;

void MergeBatches::Start() {
    ranges_.reset();  // read again: the connection may be another one by now
    receipts_.clear();
    planned_.clear();
    moved_ = picked_ = 0;
    for (const TransItem& p : postings_) picked_ += p.Picked;
}

void MergeBatches::End() {
    sets_.reset();
}

Result MergeBatches::Report(const MergeAccount& account) {
    if (!progress_ ||
        progress_->Step(moved_, picked_, Trim(account.Room) + " " + Trim(account.GstName)))
        return {};
    return Refuse(Reason::Cancelled, {}, "the cashier cancelled the merge");
}

void MergeBatches::FillCombRow(CTransTbl& cursor, long long amount, int32_t receiptNo,
                               int accountIndex, const std::string& letter) {
    const MergeAccount& account = accounts_[static_cast<std::size_t>(accountIndex)];
    const std::string amountText = kv::text::FormatCents(amount);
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

Result MergeBatches::Plan(MergePlan& plan) {
    for (std::size_t a = 0; a < accounts_.size(); ++a) {
        MergeAccount& account = accounts_[a];
        if (Result r = Report(account); !r) return r;
        for (;;) {
            MergeBatch batch(account, static_cast<int>(a));
            if (!Pick(static_cast<int>(a), batch)) break;
            if (Result r = CheckListed(batch); !r) return r;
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
    return {};
}

bool MergeBatches::Pick(int accountIndex, MergeBatch& batch) {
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
    // The copies are written in the batch's order, which must be that of the originals' serials
    // (the reversal pairs them so, ReversalPairing.h) whatever order the list holds them in.
    std::sort(batch.postings.begin(), batch.postings.end(),
              [](const TransItem* a, const TransItem* b) { return a->Serial < b->Serial; });
    return !batch.postings.empty();
}

Result MergeBatches::CheckListed(MergeBatch& batch) {
    if (batch.letter.empty())
        return PostingRefusal(Reason::PostingWithoutFolio, *batch.postings.front(),
                              Format("posting %d of account %d has no folio letter",
                                     batch.postings.front()->Serial, batch.account.GstAcct));
    const Ranges& ranges = AmountRanges();
    for (const TransItem* p : batch.postings) {
        // atof reads "NaN" and "inf" too; no such value may reach a balance.
        if (!std::isfinite(p->Amount))
            return PostingRefusal(Reason::PostingAmountDamaged, *p,
                                  Format("posting %d has no finite amount", p->Serial));
        // SQLite keeps what its DECIMAL column cannot hold as a floating-point number.
        if (!ranges.posting.Holds(p->Amount))
            return PostingRefusal(Reason::AmountOutOfRange, *p,
                                  Format("posting %d has an amount out of the column's range (%g)",
                                         p->Serial, p->Amount));
        // The hotel keeps two decimals: a finer amount is damage, and its rounding would make
        // the two sides of the merge differ.
        const std::optional<long long> cents = kv::text::WholeCents(p->Amount);
        if (!cents)
            return PostingRefusal(
                Reason::PostingAmountDamaged, *p,
                Format("posting %d has an amount finer than a cent (%.6f)", p->Serial, p->Amount));
        // A split moves its part; the rest stays on the source as the remainder.
        long long moved = *cents;
        if (const long long part = kv::merge::SplitPartOf(*p)) {
            if (!kv::merge::IsPartOf(part, *cents))
                return Refuse(Reason::SplitPartInvalid,
                              {Trim(p->Room), Trim(p->Refer), kv::merge::ShownAmount(p->Amount),
                               kv::text::FormatCents(part)},
                              Format("posting %d cannot be split into %lld of its %lld cents",
                                     p->Serial, part, *cents));
            moved = part;
            ++batch.splits;
        }
        long long& sum = IsCharge(p->TransCode) ? batch.debit : batch.credit;
        if (__builtin_add_overflow(sum, moved, &sum))
            return BatchRefusal(batch, kv::text::kMaxExactCents);
    }
    for (const AmountRange& range : ranges.summary)
        if (!range.HoldsCents(batch.debit - batch.credit))
            return BatchRefusal(batch, batch.debit - batch.credit);
    // The copies carry the account's texts as the batch moves them.
    batch.account.Room = Trim(batch.account.Room);
    batch.account.GstName = Trim(batch.account.GstName);
    return {};
}

Result MergeBatches::Move(MergePlan& plan) {
    if (plan.empty()) return {};
    if (!sets_) sets_ = std::make_unique<BatchSets>(updateDb_);
    if (Result r = AddReceipts(sets_->receipt, plan); !r) return r;
    Chunk postings;
    for (MergeBatch& b : plan)
        for (TransItem* p : b.postings) postings.emplace_back(&b, p);
    for (std::size_t first = 0; first < postings.size(); first += CRecordset::kMaxSetRows)
        if (Result r = MoveChunk(postings, first,
                                 std::min(postings.size(), first + CRecordset::kMaxSetRows));
            !r)
            return r;
    return CompleteReceipts(sets_->receipt, plan);
}

Result MergeBatches::AddReceipts(CReceiptTbl& receipt, MergePlan& plan) {
    for (const MergeBatch& b : plan) {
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
        return Refuse(Reason::NotWritten, {},
                      Format("the new receipt was not added (%zu of %zu receipts)", numbers.size(),
                             plan.size()));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (numbers[i] <= 0 || numbers[i] > INT32_MAX)
            return Refuse(Reason::NotWritten, {},
                          Format("the new receipt has no number (%lld)", numbers[i]));
        plan[i].receiptNo = static_cast<int32_t>(numbers[i]);
    }
    return {};
}

Result MergeBatches::MoveChunk(const Chunk& postings, std::size_t first, std::size_t end) {
    std::vector<long> rows;
    ChunkSplits splits;
    if (Result r = LockAndCheck(sets_->check, postings, first, end, rows, splits); !r) return r;
    if (Result r = AddCopies(sets_->check, sets_->added, postings, first, end, rows, splits); !r)
        return r;
    if (Result r = Rewrite(sets_->check, postings, first, end, rows); !r) return r;
    moved_ += end - first;
    return Report(postings[end - 1].first->account);
}

Result MergeBatches::LockAndCheck(CTransCheckTbl& check, const Chunk& postings, std::size_t first,
                                  std::size_t end, std::vector<long>& rows, ChunkSplits& splits) {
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
    rows.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
        const TransItem& p = *postings[i].second;
        auto found = rowOf.find(p.Serial);
        if (found == rowOf.end())
            return PostingRefusal(Reason::PostingChanged, p,
                                  Format("posting %d is gone", p.Serial));
        check.SetAbsolutePosition(found->second);
        if (check.Settled != kOpen)
            return PostingRefusal(Reason::PostingChanged, p,
                                  Format("posting %d is no longer open (state %d)", p.Serial,
                                         static_cast<int>(check.Settled)));
        // The batch's sums and the balances come from the listed posting, the copy carries
        // the row: both must still be the same money on the same folio of the same account.
        if (const RecheckColumn* changed = FirstDifference(p, check))
            return PostingRefusal(
                Reason::PostingChanged, p,
                Format("posting %d changed since it was listed (%s)", p.Serial, changed->name));
        rows.push_back(found->second);
    }
    return ReadSplits(postings, first, end, splits);
}

Result MergeBatches::ReadSplits(const Chunk& postings, std::size_t first, std::size_t end,
                                ChunkSplits& splits) {
    // The foreign and memo amounts of the chunk's split postings, read after the lock (they are
    // locked rows of this transaction): the postings moved whole need neither.
    std::unordered_map<int32_t, std::size_t> split;  // serial -> place in the chunk
    std::string serials;
    for (std::size_t i = first; i < end; ++i)
        if (kv::merge::SplitPartOf(*postings[i].second) != 0) {
            split[postings[i].second->Serial] = i - first;
            serials += Format(serials.empty() ? "%d" : ",%d", postings[i].second->Serial);
        }
    if (split.empty()) return {};
    CTransSplitTbl amounts(&updateDb_);
    amounts.m_strFilter = "Serial IN (" + serials + ")";
    amounts.Open(CRecordset::snapshot);
    for (; !amounts.IsEOF(); amounts.MoveNext()) {
        const auto it = split.find(amounts.Serial);
        if (it == split.end()) continue;
        if (Result r = SplitOf(*postings[first + it->second].second, amounts, splits[it->second]);
            !r)
            return r;
    }
    for (const auto& [serial, place] : split)
        if (!splits.count(place))
            return PostingRefusal(Reason::PostingChanged, *postings[first + place].second,
                                  Format("split posting %d is gone", serial));
    return {};
}

Result MergeBatches::SplitOf(const TransItem& p, const CTransSplitTbl& row,
                             kv::merge::SplitPieces& pieces) {
    const Ranges& ranges = AmountRanges();
    struct Column {
        const kv::db::TextField& value;
        const AmountRange& range;
        const char* name;  // for the trace
        const char* word;  // UTF-8, for the cashier
        std::optional<long long> cents;
    } columns[] = {{row.ForeignAmount, ranges.foreign, "foreign amount", "外币金额", {}},
                   {row.MemoAmount, ranges.memo, "memo amount", "备忘金额", {}}};
    for (Column& c : columns) {
        if (c.value.HoldsNull()) continue;  // both pieces keep the NULL
        const double amount = kv::text::ReadAmount(c.value);
        const std::string shown = kv::merge::ShownAmount(amount);
        if (std::isfinite(amount) && !c.range.Holds(amount))
            return PostingRefusal(Reason::AmountOutOfRange, p,
                                  Format("posting %d has a %s out of the column's range (%g)",
                                         p.Serial, c.name, amount));
        c.cents = kv::text::WholeCents(amount);
        if (!c.cents)
            return Refuse(Reason::SplitAmountDamaged,
                          {Trim(p.Room), Trim(p.Refer), kv::text::Gbk(c.word), shown},
                          Format("posting %d has a %s that is not whole cents (%s); it cannot be "
                                 "split",
                                 p.Serial, c.name, shown.c_str()));
    }
    // The listed amount is the row's (re-checked): whole cents, the part within it.
    pieces = kv::merge::Pieces(*kv::text::WholeCents(p.Amount), kv::merge::SplitPartOf(p),
                               columns[0].cents, columns[1].cents);
    // Each piece lies between 0 and the original's amount: within the column as the original is.
    const std::pair<std::optional<long long>, const AmountRange*> written[] = {
        {pieces.amount, &ranges.posting},  {pieces.remainderAmount, &ranges.posting},
        {pieces.foreign, &ranges.foreign}, {pieces.remainderForeign, &ranges.foreign},
        {pieces.memo, &ranges.memo},       {pieces.remainderMemo, &ranges.memo}};
    for (const auto& [amount, range] : written)
        if (amount && !range->HoldsCents(*amount))
            return PostingRefusal(Reason::AmountOutOfRange, p,
                                  Format("a piece of split posting %d is out of its column's "
                                         "range (%lld cents)",
                                         p.Serial, *amount));
    return {};
}

Result MergeBatches::AddCopies(CTransCheckTbl& check, CTransTbl& added, const Chunk& postings,
                               std::size_t first, std::size_t end, const std::vector<long>& rows,
                               const ChunkSplits& splits) {
    // The copies on the target, read from their postings before the rewrite, in plan order so
    // that their serials ascend as their originals' do; a split copy's remainder right after it
    // (so the remainders' serials ascend so too); each batch's summary after its last copy.
    std::size_t summaries = 0;
    for (std::size_t i = first; i < end; ++i) {
        const MergeBatch& b = *postings[i].first;
        const int32_t serial = postings[i].second->Serial;
        const auto split = splits.find(i - first);
        check.SetAbsolutePosition(rows[i - first]);
        added.AddNew();
        FillCopy(added, check, b.account, b.receiptNo);
        if (split != splits.end()) FillCopyAmounts(added, split->second);
        added.QueueCopy(serial, kNotCopied);
        if (split != splits.end()) {
            added.AddNew();
            FillRemainder(added, split->second, b.receiptNo);
            added.QueueCopy(serial, kNotCopied);
        }
        if (i + 1 == postings.size() || postings[i + 1].first != &b) {
            added.AddNew();
            FillCombRow(added, b.debit - b.credit, b.receiptNo, b.accountIndex, b.letter);
            added.QueueNew();
            ++summaries;
        }
    }
    const long copied = added.WriteQueued();
    if (copied != static_cast<long>(end - first + splits.size() + summaries))
        return Refuse(Reason::NotWritten, {}, MissingCopy(postings, first, end, copied));
    return {};
}

Result MergeBatches::Rewrite(CTransCheckTbl& check, const Chunk& postings, std::size_t first,
                             std::size_t end, const std::vector<long>& rows) {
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
    if (rewritten == static_cast<long>(end - first)) return {};
    // The first posting of the chunk that does not carry its receipt, for the trace.
    int32_t firstNot = 0;
    check.Requery();
    for (check.MoveFirst(); !check.IsEOF() && firstNot == 0; check.MoveNext())
        for (std::size_t i = first; i < end; ++i)
            if (postings[i].second->Serial == check.Serial &&
                (check.Settled != kTransferred || check.ReceiptNo != postings[i].first->receiptNo))
                firstNot = check.Serial;
    return Refuse(
        Reason::NotWritten, {},
        Format("posting %d was not rewritten (%ld of %zu)", firstNot, rewritten, end - first));
}

std::string MergeBatches::MissingCopy(const Chunk& postings, std::size_t first, std::size_t end,
                                      long added) {
    // Which batch of the chunk lacks a copy or its summary: the rows that name its receipt.
    std::string receipts;
    std::vector<const MergeBatch*> batches;
    for (std::size_t i = first; i < end; ++i)
        if (batches.empty() || batches.back() != postings[i].first) {
            batches.push_back(postings[i].first);
            receipts += Format(receipts.empty() ? "%d" : ",%d", postings[i].first->receiptNo);
        }
    CTransTbl rows(&updateDb_);
    rows.m_strFilter = "TxfrReceipt IN (" + receipts + ") or (ReceiptNo IN (" + receipts +
                       ") and TransCode=" + std::to_string(kSummaryTransCode) + ")";
    rows.Open(CRecordset::snapshot);
    // A remainder is told from a copy by its account: it stays on the batch's source.
    std::map<int32_t, int32_t> sourceOf;
    for (const MergeBatch* b : batches) sourceOf[b->receiptNo] = b->account.GstAcct;
    std::map<int32_t, std::size_t> copies, remainders;
    std::set<int32_t> summaries;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        if (rows.TransCode == kSummaryTransCode && rows.Settled == kSettled)
            summaries.insert(rows.ReceiptNo);
        else if (rows.GstAcct == sourceOf[rows.TxfrReceipt])
            ++remainders[rows.TxfrReceipt];
        else
            ++copies[rows.TxfrReceipt];
    }
    for (const MergeBatch* b : batches) {
        std::size_t expected = 0, split = 0;
        const TransItem *firstOfBatch = nullptr, *firstSplit = nullptr;
        for (std::size_t i = first; i < end; ++i)
            if (postings[i].first == b) {
                ++expected;
                if (!firstOfBatch) firstOfBatch = postings[i].second;
                if (kv::merge::SplitPartOf(*postings[i].second) == 0) continue;
                ++split;
                if (!firstSplit) firstSplit = postings[i].second;
            }
        if (copies[b->receiptNo] != expected)
            return Format(
                "the copy of posting %d or of one after it on receipt %d was not added "
                "(%zu of %zu; %ld rows added)",
                firstOfBatch->Serial, b->receiptNo, copies[b->receiptNo], expected, added);
        if (remainders[b->receiptNo] != split)
            return Format(
                "the remainder of split posting %d or of one after it on receipt %d was not "
                "added (%zu of %zu; %ld rows added)",
                firstSplit ? firstSplit->Serial : 0, b->receiptNo, remainders[b->receiptNo], split,
                added);
    }
    for (const MergeBatch* b : batches)
        if (!summaries.count(b->receiptNo) &&
            (b == batches.back() ? end == postings.size() || postings[end].first != b : true))
            return Format("the summary of receipt %d was not added", b->receiptNo);
    return Format(
        "the copies of postings %d to %d, their remainders and summaries were not all added (%ld)",
        postings[first].second->Serial, postings[end - 1].second->Serial, added);
}

void MergeBatches::FillCopy(CTransTbl& copy, const CTransCheckTbl& original,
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

void MergeBatches::FillCopyAmounts(CTransTbl& copy, const kv::merge::SplitPieces& pieces) {
    copy.Amount = kv::text::FormatCents(pieces.amount);
    if (pieces.foreign) copy.ForeignAmount = kv::text::FormatCents(*pieces.foreign);
    if (pieces.memo) copy.MemoAmount = kv::text::FormatCents(*pieces.memo);
}

void MergeBatches::FillRemainder(CTransTbl& remainder, const kv::merge::SplitPieces& pieces,
                                 int32_t receiptNo) {
    // Every other column but the key and PosID is the original's as listed, its Refer too: the
    // remainder is the rest of the same charge, open where the original was.
    remainder.Amount = kv::text::FormatCents(pieces.remainderAmount);
    if (pieces.remainderForeign)
        remainder.ForeignAmount = kv::text::FormatCents(*pieces.remainderForeign);
    if (pieces.remainderMemo) remainder.MemoAmount = kv::text::FormatCents(*pieces.remainderMemo);
    remainder.Settled = kOpen;
    remainder.TxfrReceipt = receiptNo;
}

Result MergeBatches::CompleteReceipts(CReceiptTbl& receipt, const MergePlan& plan) {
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
    for (const MergeBatch& b : plan) {
        receipt.GstAcct = b.account.GstAcct;
        receipt.Date = target_.BusinessDate;
        receipt.Time = GetClockText();
        receipt.Clerk = target_.Clerk;
        receipt.Amount = kv::text::FormatCents(b.debit - b.credit);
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
        for (const MergeBatch& b : plan)
            numbers += Format(numbers.empty() ? "%d" : ",%d", b.receiptNo);
        CReceiptTbl rows(&updateDb_);
        rows.m_strFilter = "Invoice IN (" + numbers + ")";
        rows.Open(CRecordset::snapshot);
        std::map<int32_t, int32_t> accountOf;
        for (; !rows.IsEOF(); rows.MoveNext()) accountOf[rows.Invoice] = rows.GstAcct;
        for (const MergeBatch& b : plan)
            if (firstNot == 0 && accountOf[b.receiptNo] != b.account.GstAcct)
                firstNot = b.receiptNo;
        return Refuse(
            Reason::NotWritten, {},
            Format("receipt %d was not completed (%ld of %zu)", firstNot, completed, plan.size()));
    }
    for (const MergeBatch& b : plan)
        receipts_.push_back({b.receiptNo, b.account.GstAcct, b.debit - b.credit});
    return {};
}
