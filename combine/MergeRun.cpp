// The merge transaction: batches per source account, then the folio and profile balances of
// the sources and of the target, committed together or not at all.
#include "combine/MergeRun.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "combine/MergeText.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"
#include "records/FolioTbl.h"

using kv::merge::BalanceMiss;
using kv::merge::Reason;
using kv::merge::ReasonText;
using kv::merge::Refusal;
using kv::merge::Refuse;
using kv::merge::Result;
using kv::merge::TransactionStage;
using kv::text::CutBytes;
using kv::text::Format;
using kv::text::ReadAmount;
using kv::text::Trim;

// Only references are kept. accounts is shared with batches_, so an account index means the same
// position in both; the postings are reached through batches_ alone.
MergeRun::MergeRun(CDatabase& updateDb, CDatabase& /*queryDb*/, const MergeTarget& target,
                   AccountSet& accounts, Postings& postings)
    : updateDb_(updateDb),
      target_(target),
      accounts_(accounts),
      batches_(updateDb, target, accounts, postings) {}

MergeRun::~MergeRun() = default;

// The first refusal wins, judged by lastError_ being non-empty. A later one is neither stored nor
// traced, so the cause is not covered by errors that follow from it.
void MergeRun::Keep(const Refusal& refusal) {
    if (!lastError_.empty()) return;
    lastError_ = refusal.why;
    reason_ = refusal.line;
    kv::trace::Write("merge failed: " + refusal.why + "\n");
}

// A wording that kv::db has for this error is preferred. Otherwise the general reason is filled
// with the error line, cut to half of kErrorLineBytes to leave room for the words around it.
std::string MergeRun::DbReason(const CDBException& error) {
    std::string reason = kv::db::CashierReason(error);
    if (!reason.empty()) return reason;
    return ReasonText(Reason::DatabaseError,
                      {CutBytes(kv::db::ErrorLine(error), kv::db::kErrorLineBytes / 2)});
}

// A record with state 40001 and native error 1205 is added as " [40001 1205] message". Without
// records what() is added, so the text does not end with the context alone.
std::string MergeRun::DbText(const CDBException& error) {
    std::string text = error.Context();
    for (const DiagnosticRecord& r : error.Records())
        text += Format(" [%s %d] %s", r.sqlState.c_str(), r.nativeError, r.message.c_str());
    if (error.Records().empty()) text += Format(" %s", error.what());
    return text;
}

// step completes the sentence "database error while ...", so pass a phrase such as "moving a
// batch". The cashier's line and the longer trace text are built separately from the same error.
Refusal MergeRun::DbRefusal(const char* step, const CDBException& error) {
    return {Reason::DatabaseError, DbReason(error),
            Format("database error while %s: %s", step, DbText(error).c_str())};
}

Refusal MergeRun::DatabaseFault(TransactionStage stage, const CDBException& error) {
    // The cashier's Cancel ended a statement or refused the next one: rolled back whole.
    if (error.GetCategory() == CDBException::Category::Cancelled)
        return Refuse(Reason::Cancelled, {}, "the cashier cancelled the merge: " + DbText(error));
    // Cancellation was tested first because it can arrive at any stage and would otherwise be
    // reported as a database error of that stage.
    switch (stage) {
        case TransactionStage::Reopen:
            return {Reason::DatabaseError, DbReason(error),
                    "the connection could not be opened again: " + DbText(error)};
        case TransactionStage::Begin:
            return {Reason::DatabaseError, DbReason(error),
                    "the transaction could not be begun: " + DbText(error)};
        case TransactionStage::Commit:
            return {Reason::DatabaseError, DbReason(error),
                    "the commit did not succeed: " + DbText(error)};
        case TransactionStage::Steps:
            break;
    }
    return DbRefusal("merging", error);
}

// what may be null, and building a std::string from null is undefined, hence the separate branch.
// The cashier's line is cut to 100 bytes; the trace text keeps the whole message.
Refusal MergeRun::Unexpected(const char* what) {
    if (!what) return Refuse(Reason::Unexpected, {"?"}, "unexpected error");
    return Refuse(Reason::Unexpected, {CutBytes(what, 100)},
                  std::string("unexpected error: ") + what);
}

// Hands this object to RunInTransaction, which drives the merge through the TransactionWork
// overrides below. Their refusals come back as the Result and are kept here, in one place.
bool MergeRun::Execute(double tickedDebit, double tickedCredit) {
    // Both texts must be emptied first, or Keep would hold on to the failure of an earlier run.
    lastError_.clear();
    reason_.clear();
    batches_.Start();
    // A NaN or infinite total is refused before any transaction is begun.
    const Result result =
        std::isfinite(tickedDebit) && std::isfinite(tickedCredit)
            ? kv::merge::RunInTransaction(updateDb_, *this)
            : Refuse(Reason::TotalsInvalid, {}, "the ticked totals are not finite numbers");
    if (result) return true;
    Keep(result.Refused());
    // Nothing moved: every posting planned is picked again, as the cashier ticked it.
    for (TransItem* p : batches_.Planned()) p->Picked = true;
    return false;
}

// The plan links the steps: Plan fills it, Move writes its batches, and UpdateBalances takes its
// sums. Each step runs only if the one before succeeded.
Result MergeRun::Steps() {
    // The record sets of the batches are closed however this ends, before the transaction does.
    struct End {
        MergeBatches& batches;
        // plan is declared after end and so is destroyed before this runs: End must not reach into
        // the plan.
        ~End() { batches.End(); }
    } end{batches_};
    MergePlan plan;
    if (Result r = batches_.Plan(plan); !r) return r;
    if (Result r = batches_.Move(plan); !r) return r;
    // Closes the batches' record sets before the balances are worked on over the same connection.
    // The destructor calls End once more, so End has to bear a second call.
    batches_.End();
    return UpdateBalances(plan);
}

// Runs a plan of one batch. It begins no transaction and does not empty LastError(), so over
// several calls the first failure stays the one reported.
MergeRun::BatchResult MergeRun::MergeFolioBatch(int accountIndex, double& debit, double& credit,
                                                std::string& letter) {
    debit = 0;
    credit = 0;
    letter.clear();
    // The negative test comes before the cast, which would turn -1 into a huge index. A bad index
    // gives the same answer as an account with nothing left to move.
    if (accountIndex < 0 || static_cast<std::size_t>(accountIndex) >= accounts_.size())
        return kBatchNone;
    try {
        MergePlan plan;
        plan.emplace_back(accounts_[static_cast<std::size_t>(accountIndex)], accountIndex);
        MergeBatch& batch = plan.back();
        if (!batches_.Pick(accountIndex, batch)) return kBatchNone;
        // Set before the checks, so the caller knows the letter of a batch that fails as well.
        letter = batch.letter;
        Result result = batches_.CheckListed(batch);
        if (result) {
            // The batch counts in whole cents: 12345 becomes 123.45. The sums are handed out
            // before Move, so after kBatchFailed they do not mean that anything moved.
            debit = static_cast<double>(batch.debit) / 100.0;
            credit = static_cast<double>(batch.credit) / 100.0;
            result = batches_.Move(plan);
        }
        if (!result) {
            Keep(result.Refused());
            return kBatchFailed;
        }
        // Clearing the ticks lets the next call find the following letter; done only once the move
        // has succeeded.
        for (TransItem* p : batch.postings) p->Picked = false;
        return batch.more ? kBatchMore : kBatchLast;
    } catch (const CDBException& e) {
        Keep(DbRefusal("moving a batch", e));
        return kBatchFailed;
    }
}

void MergeRun::FillCombRow(CTransTbl& cursor, double amount, int32_t receiptNo, int accountIndex,
                           const std::string& letter) {
    // Rounded, not truncated: 0.29 * 100.0 is slightly below 29 in binary and would otherwise
    // become 28 cents.
    batches_.FillCombRow(cursor, std::llround(amount * 100.0), receiptNo, accountIndex, letter);
}

Result MergeRun::UpdateBalances(const MergePlan& plan) {
    // The target is credited with what the batches moved, summed the same way, so that both
    // sides agree to the cent whatever the grid showed.
    std::vector<kv::merge::SourceMove> moves;
    // One entry per batch, still in whole cents. An account with postings under letters A and B
    // gives two entries with the same account number.
    for (const MergeBatch& b : plan)
        moves.push_back({b.account.GstAcct, b.letter, b.accountIndex, b.debit, b.credit});
    const kv::merge::BalanceTarget target{target_.TargetAcctType, target_.TargetAcct,
                                          Trim(kv::merge::TargetFolioCode(target_.TargetFolio))};
    // Both callbacks use this object and are called on demand, so the clock is read when a stamp
    // is asked for, not when balances is built.
    kv::merge::Balances balances(
        updateDb_, +1, [this](const BalanceMiss& miss) { return BalanceRefusal(miss); },
        [this] {
            return kv::merge::ChangeStamp{target_.Clerk, target_.BusinessDate, GetClockText()};
        });
    return balances.Apply(moves, target);
}

// The order of the tests matters: an amount out of range comes first, then a write that did not
// succeed, and only what is left is a missing row, worded by which row it was.
Refusal MergeRun::BalanceRefusal(const BalanceMiss& miss) const {
    if (miss.outOfRange) {
        const std::string word = kv::merge::BalanceColumnWord(miss.column);
        std::string whose;
        // Names the owner of the amount, for example "房间 101 张三 帐本 A" for a source folio; the
        // column's word and the amount are added to it in the reason.
        switch (miss.row) {
            case BalanceMiss::SourceFolio:
                whose = AccountWords(miss.acct) + kv::text::Gbk(" 帐本 ") + miss.code;
                break;
            case BalanceMiss::SourceProfile:
                whose = AccountWords(miss.acct) + kv::text::Gbk(" 的客人档案");
                break;
            case BalanceMiss::TargetFolio:
                whose = TargetWords() + kv::text::Gbk(" 帐本 ") + miss.code;
                break;
            case BalanceMiss::TargetProfile:
                whose = TargetWords() + kv::text::Gbk(" 的档案");
                break;
        }
        return Refuse(Reason::BalanceOutOfRange, {whose, word, miss.amount}, miss.why);
    }
    if (!miss.missing) return Refuse(Reason::NotWritten, {}, miss.why);
    switch (miss.row) {
        case BalanceMiss::SourceFolio:
            return {Reason::FolioMissing, AccountReason(Reason::FolioMissing, miss.acct, miss.code),
                    miss.why};
        case BalanceMiss::SourceProfile:
            return {Reason::ProfileMissing, AccountReason(Reason::ProfileMissing, miss.acct),
                    miss.why};
        case BalanceMiss::TargetFolio:
            return Refuse(Reason::TargetFolioMissing,
                          {std::to_string(miss.acct), Trim(target_.TargetName),
                           kv::merge::TargetFolioCode(target_.TargetFolio)},
                          miss.why);
        // Leaves the switch for the return below, which also gives the function a result for a row
        // value that no case names.
        case BalanceMiss::TargetProfile:
            break;
    }
    return Refuse(Reason::TargetProfileMissing,
                  {std::to_string(miss.acct), Trim(target_.TargetName)}, miss.why);
}

// Takes the first account with this number. One that is not in the set is named by its number, so
// the reason still points at something.
std::string MergeRun::AccountWords(int32_t gstAcct) const {
    for (const MergeAccount& a : accounts_)
        if (a.GstAcct == gstAcct)
            return kv::text::Gbk("房间 ") + Trim(Trim(a.Room) + " " + Trim(a.GstName));
    return kv::text::Gbk("帐户 ") + std::to_string(gstAcct);
}

std::string MergeRun::TargetWords() const {
    return kv::text::Gbk("合帐目标 ") +
           Trim(std::to_string(target_.TargetAcct) + " " + Trim(target_.TargetName));
}

// For an account that is not in the set, the room stays empty and the number takes the place of
// the name.
std::string MergeRun::AccountReason(Reason reason, int32_t gstAcct,
                                    const std::string& letter) const {
    for (const MergeAccount& a : accounts_)
        if (a.GstAcct == gstAcct)
            return ReasonText(reason, {Trim(a.Room), Trim(a.GstName), letter});
    return ReasonText(reason, {"", std::to_string(gstAcct), letter});
}

// The ticks come back before Start, while the planned list still belongs to the failed run.
// Without them a repeated run would pass over the postings it had already unticked.
void MergeRun::Again() {
    for (TransItem* p : batches_.Planned()) p->Picked = true;
    batches_.Start();
}

// Decides what became of a commit without a reply by counting how many of this run's receipts are
// in the database.
Result MergeRun::CheckLostCommit(const CDBException& lost) {
    const std::string why = "the connection was lost during the commit: " + DbText(lost);
    const std::vector<AddedReceipt>& receipts = batches_.Receipts();
    // A comma list such as "1201,1202", used both in the query and in the texts for the cashier
    // and the trace.
    std::string numbers;
    for (const AddedReceipt& r : receipts)
        numbers += (numbers.empty() ? "" : ",") + std::to_string(r.number);
    // An empty IN () is not valid SQL; with "0" the query still runs, and found stays 0 because
    // there is no receipt to compare with.
    if (numbers.empty()) numbers = "0";
    std::size_t found = 0;
    const Result looked = kv::merge::LookAfterLostCommit(
        updateDb_, progress_, kv::text::Gbk("正在确认合帐结果…"),
        [&]() -> Result {
            // Reset inside the callback, so that a repeated look does not add to the count of an
            // interrupted one.
            found = 0;
            // The lost transaction holds the target folio's row until the server has ended it,
            // committed or rolled back: once this transaction has the row, what it reads of the
            // receipts is final. (It writes nothing and is rolled back.)
            kv::db::Transaction look(updateDb_);
            // folio and rs are declared after look, so they are destroyed before the transaction
            // ends.
            CFolioTbl folio(&updateDb_);
            folio.m_strFilter =
                Format("%s=%d and Code=%s", kv::merge::FolioAccountColumn(target_.TargetAcctType),
                       target_.TargetAcct,
                       SqlLiteral(Trim(kv::merge::TargetFolioCode(target_.TargetFolio))).c_str());
            folio.Open(CRecordset::dynaset);
            // A dynaset reads (and locks) only when a row is asked for: ask, so that this waits
            // for the lost transaction. Without it the receipts were read while that
            // transaction could still commit, and "nothing was committed" told of a merge that
            // then took effect.
            folio.GetRecordCount();
            CRecordset rs(&updateDb_);
            rs.Open(CRecordset::snapshot,
                    ("SELECT [Invoice] AS n, [GstAcct] AS g, [Amount] AS a FROM [dbo].[RECEIPT] "
                     "WHERE [Invoice] IN (" +
                     numbers + ")")
                        .c_str());
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // Read as text and compared as numbers, the amount in cents: "150.00" becomes
                // 15000. A receipt that shares only the number does not count as the merge's own.
                std::string n, g, a;
                rs.GetFieldValue("n", n);
                rs.GetFieldValue("g", g);
                rs.GetFieldValue("a", a);
                // The merge's own receipt: its number, account and amount as the batch wrote
                // them.
                for (const AddedReceipt& r : receipts)
                    if (std::atol(n.c_str()) == r.number && std::atol(g.c_str()) == r.gstAcct &&
                        std::llround(ReadAmount(a) * 100.0) == r.cents)
                        ++found;
            }
            return {};
        },
        [&](const CDBException& e) {
            // A look that fails proves nothing either way, so the outcome is called unknown and
            // the receipt numbers are given for checking by hand.
            return Refuse(
                Reason::OutcomeUnknown, {numbers},
                why + "; the receipts " + numbers + " could not be looked for: " + DbText(e));
        });
    if (!looked) return looked;
    // With three receipts, three found means committed, none means not committed, and two means
    // unknown. The test for found > 0 keeps an empty list, where 0 equals 0, from passing as
    // committed.
    if (found == receipts.size() && found > 0) {
        kv::trace::Write("merge: the commit's reply was lost; its receipts " + numbers +
                         " are in the database: committed\n");
        return {};
    }
    if (found == 0)
        return Refuse(Reason::CommitLostNothingWritten, {},
                      why + "; none of the receipts " + numbers +
                          " is in the database: nothing was committed");
    // One transaction should leave all or none of its receipts, so a partial count supports
    // neither answer.
    return Refuse(Reason::OutcomeUnknown, {numbers},
                  why + "; only some of the receipts " + numbers + " are in the database");
}
