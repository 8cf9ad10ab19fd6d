// The merge transaction: batches per source account, then the folio and profile balances of
// the sources and of the target, committed together or not at all.
#include "dialogs/MergeRun.h"

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "dialogs/MergeText.h"
#include "module/public.h"
#include "platform/db/Transaction.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Trace.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstProfileTbl.h"
#include "records/TaMainTbl.h"

using kv::text::Format;
using kv::text::FormatAmount;
using kv::text::ReadAmount;
using kv::text::Trim;

namespace {

// A source profile moves only when its net differs from zero by more than this.
constexpr double kNetEpsilon = 0.0001;

// amount text += delta, written back as "%-12.2lf"; trailing blanks removed unless kept.
// A stored amount that reads as no finite number ("NaN", "inf") fails the merge rather than
// spreading into the balances.
void AddTo(std::string& amount, double delta, bool keepBlanks = false) {
    const double sum = ReadAmount(amount) + delta;
    if (!std::isfinite(sum)) throw std::domain_error("an amount is not a finite number: " + amount);
    amount = FormatAmount(sum, keepBlanks);
}

// Re-runs a keyed write cursor on filter; true when it is on the (locked) row.
bool Seek(CRecordset& cursor, const std::string& filter) {
    cursor.m_strFilter = filter;
    cursor.Requery();
    if (cursor.GetRecordCount() <= 0) return false;
    cursor.MoveFirst();
    return true;
}

// Opens a profile record set on one account as a dynaset; true when it is on the row.
bool OpenOnAccount(CRecordset& set, int32_t acct) {
    set.m_strFilter = Format("Acct=%d", acct);
    set.Open(CRecordset::dynaset);
    return set.GetRecordCount() > 0;
}

}  // namespace

MergeRun::MergeRun(CDatabase& updateDb, CDatabase& queryDb, const MergeTarget& target,
                   AccountSet& accounts, Postings& postings)
    : updateDb_(updateDb),
      queryDb_(queryDb),
      target_(target),
      accounts_(accounts),
      postings_(postings) {}

bool MergeRun::Fail(const std::string& why) {
    if (lastError_.empty()) {
        lastError_ = why;
        kv::trace::Write("merge failed: " + why + "\n");
    }
    return false;
}

// The technical text for the trace: the error's context followed by all its diagnostic records,
// each with state, native code and message. The exception's what() is used when there are no
// records, so the text does not end without a cause.
std::string MergeRun::DbText(const CDBException& error) {
    std::string text = error.Context();
    for (const DiagnosticRecord& r : error.Records())
        text += Format(" [%s %d] %s", r.sqlState.c_str(), r.nativeError, r.message.c_str());
    if (error.Records().empty()) text += Format(" %s", error.what());
    return text;
}

bool MergeRun::DbFail(const char* step, const CDBException& error) {
    return Fail(Format("database error while %s: %s", step, DbText(error).c_str()));
}

bool MergeRun::Execute(double tickedDebit, double tickedCredit) {
    lastError_.clear();
    if (!std::isfinite(tickedDebit) || !std::isfinite(tickedCredit))
        return Fail("the ticked totals are not finite numbers");
    bool ok = false;
    try {
        std::optional<kv::db::Transaction> transaction;
        try {
            transaction.emplace(updateDb_);
        } catch (const CDBException& e) {
            return Fail("the transaction could not be begun: " + DbText(e));
        }
        // The record sets of the steps are closed when RunSteps returns or throws, before
        // the transaction ends; the guard rolls back whatever is not committed.
        ok = RunSteps();
        if (ok) {
            try {
                transaction->Commit();
            } catch (const CDBException& e) {
                ok = Fail("the commit did not succeed: " + DbText(e));
            }
        }
    } catch (const CDBException& e) {
        ok = DbFail("merging", e);
    } catch (const std::exception& e) {
        ok = Fail(std::string("unexpected error: ") + e.what());
    } catch (...) {
        ok = Fail("unexpected error");
    }
    return ok;
}

bool MergeRun::RunSteps() {
    CFolioTbl folio(&updateDb_);
    folio.m_strFilter = "Serial=0";
    folio.Open(CRecordset::dynaset);
    CGstProfileTbl profile(&updateDb_);
    profile.m_strFilter = "Acct=0";
    profile.Open(CRecordset::dynaset);

    // The target is credited with what the batches moved, summed the same way, so that both
    // sides agree to the cent whatever the grid showed.
    double totalDebit = 0, totalCredit = 0;
    for (std::size_t a = 0; a < accounts_.size(); ++a) {
        const int32_t gstAcct = accounts_[a].GstAcct;
        double movedDebit = 0, movedCredit = 0;
        BatchResult result;
        do {
            double debit = 0, credit = 0;
            std::string letter;
            result = MergeFolioBatch(static_cast<int>(a), debit, credit, letter);
            movedDebit += debit;
            movedCredit += credit;
            if (result == kBatchFailed) return Fail("a batch failed");
            if (result == kBatchNone) break;
            const std::string code = SqlLiteral(Trim(letter));
            if (!Seek(folio, Format("GstAcct=%d and Code=%s", gstAcct, code.c_str())))
                return Fail(Format("account %d has no folio %s", gstAcct, code.c_str()));
            folio.Edit();
            AddTo(folio.Txfred, debit - credit, /*keepBlanks=*/true);
            AddTo(folio.Balance, credit - debit);
            if (!folio.Update())
                return Fail(
                    Format("folio %s of account %d was not updated", code.c_str(), gstAcct));
        } while (result == kBatchMore);
        totalDebit += movedDebit;
        totalCredit += movedCredit;

        const double net = movedDebit - movedCredit;
        if (std::fabs(net) > kNetEpsilon) {
            if (!Seek(profile, Format("Acct=%d", gstAcct)))
                return Fail(Format("guest profile %d is missing", gstAcct));
            profile.Edit();
            AddTo(profile.Debit, net);
            AddTo(profile.Balance, -net);
            profile.ChangeClerk = target_.Clerk;
            profile.ChangeDate = target_.BusinessDate;
            profile.ChangeTime = GetClockText();
            if (!profile.Update()) return Fail(Format("guest profile %d was not updated", gstAcct));
        }
    }

    // The target folio: the one the copies went to.
    const int32_t acct = target_.TargetAcct;
    const int32_t kind = target_.TargetAcctType;
    const std::string code = SqlLiteral(Trim(kv::merge::TargetFolioCode(target_.TargetFolio)));
    if (!Seek(folio,
              Format("%s=%d and Code=%s", kv::merge::FolioAccountColumn(kind), acct, code.c_str())))
        return Fail(Format("target account %d has no folio %s", acct, code.c_str()));
    folio.Edit();
    AddTo(folio.Credit, totalCredit);
    AddTo(folio.Debit, totalDebit);
    AddTo(folio.Balance, totalDebit - totalCredit);
    if (!folio.Update()) return Fail(Format("target folio %s was not updated", code.c_str()));

    if (totalDebit == 0 && totalCredit == 0) return true;
    const std::string clock = GetClockText();
    if (kind == kGuestAccount) {
        if (!Seek(profile, Format("Acct=%d", acct)))
            return Fail(Format("target guest profile %d is missing", acct));
        profile.Edit();
        AddTo(profile.Credit, totalCredit);
        AddTo(profile.Debit, totalDebit);
        AddTo(profile.Balance, totalDebit - totalCredit);
        profile.ChangeClerk = target_.Clerk;
        profile.ChangeDate = target_.BusinessDate;
        profile.ChangeTime = clock;
        if (!profile.Update()) return Fail(Format("target guest profile %d was not updated", acct));
    } else if (kind == kGroupAccount) {
        CGrpProfileTbl group(&updateDb_);
        if (!OpenOnAccount(group, acct))
            return Fail(Format("target group profile %d is missing", acct));
        group.Edit();
        AddTo(group.Charge, totalDebit);
        AddTo(group.Credit, totalCredit);
        AddTo(group.PostConstrain, totalCredit - totalDebit);
        AddTo(group.Balance, totalDebit - totalCredit);
        group.ChgClerk = target_.Clerk;
        group.ChgDate = target_.BusinessDate;
        group.ChgTime = clock;
        if (!group.Update()) return Fail(Format("target group profile %d was not updated", acct));
    } else if (kind >= kCompanyAccount) {
        CTaMainTbl company(&updateDb_);
        if (!OpenOnAccount(company, acct))
            return Fail(Format("target company profile %d is missing", acct));
        company.Edit();
        AddTo(company.varcharge, totalDebit);
        AddTo(company.Credit, totalCredit);
        AddTo(company.Balance, totalDebit - totalCredit);
        company.Chg_clerk = target_.Clerk;
        company.Chg_date = target_.BusinessDate;
        company.Chg_time = clock;
        if (!company.Update())
            return Fail(Format("target company profile %d was not updated", acct));
    }
    // Negative kinds keep no profile.
    return true;
}
