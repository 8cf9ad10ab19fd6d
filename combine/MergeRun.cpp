// The merge transaction: batches per source account, then the folio and profile balances of
// the sources and of the target, committed together or not at all.
#include "combine/MergeRun.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "combine/KeyedWrite.h"
#include "combine/MergeText.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Trace.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReceiptTbl.h"
#include "records/TaMainTbl.h"
#include "records/TransCheckTbl.h"
#include "records/TransTbl.h"

using kv::merge::AddTo;
using kv::merge::kNetEpsilon;
using kv::merge::Reason;
using kv::merge::ReasonText;
using kv::merge::Seek;
using kv::text::CutBytes;
using kv::text::Format;
using kv::text::FormatAmount;
using kv::text::ReadAmount;
using kv::text::Trim;

bool MergeRun::Fail(const std::string& why, const std::string& reason) {
    if (lastError_.empty()) {
        lastError_ = why;
        reason_ = reason.empty() ? ReasonText(Reason::NotWritten) : reason;
        kv::trace::Write("merge failed: " + why + "\n");
    }
    return false;
}

std::string MergeRun::DbReason(const CDBException& error) {
    std::string reason = kv::db::CashierReason(error);
    if (!reason.empty()) return reason;
    return ReasonText(Reason::DatabaseError,
                      {CutBytes(kv::db::ErrorLine(error), kv::db::kErrorLineBytes / 2)});
}

std::string MergeRun::PostingReason(Reason reason, const TransItem& posting) {
    const double amount = posting.Amount;
    return ReasonText(reason, {Trim(posting.Room), Trim(posting.Refer),
                               kv::text::IsWholeCents(amount) ? FormatAmount(amount)
                               : std::isfinite(amount)        ? Format("%.6g", amount)
                                                              : std::string("?")});
}

std::string MergeRun::DbText(const CDBException& error) {
    std::string text = error.Context();
    for (const DiagnosticRecord& r : error.Records())
        text += Format(" [%s %d] %s", r.sqlState.c_str(), r.nativeError, r.message.c_str());
    if (error.Records().empty()) text += Format(" %s", error.what());
    return text;
}

bool MergeRun::DbFail(const char* step, const CDBException& error) {
    return Fail(Format("database error while %s: %s", step, DbText(error).c_str()),
                DbReason(error));
}

bool MergeRun::Report(const MergeAccount& account) {
    if (!progress_ ||
        progress_->Step(moved_, picked_, Trim(account.Room) + " " + Trim(account.GstName)))
        return true;
    return Fail("the cashier cancelled the merge", ReasonText(Reason::Cancelled));
}

bool MergeRun::Execute(double tickedDebit, double tickedCredit) {
    lastError_.clear();
    reason_.clear();
    receipts_.clear();
    planned_.clear();
    moved_ = picked_ = 0;
    for (const TransItem& p : postings_) picked_ += p.Picked;
    if (!std::isfinite(tickedDebit) || !std::isfinite(tickedCredit))
        return Fail("the ticked totals are not finite numbers", ReasonText(Reason::TotalsInvalid));
    bool ok = false;
    std::optional<std::string> commitLost;  // why, when the commit's outcome is not known
    try {
        // A connection lost in an earlier failure is opened again first.
        try {
            updateDb_.ReopenIfLost();
        } catch (const CDBException& e) {
            return Fail("the connection could not be opened again: " + DbText(e), DbReason(e));
        }
        std::optional<kv::db::Transaction> transaction;
        try {
            transaction.emplace(updateDb_);
        } catch (const CDBException& e) {
            return Fail("the transaction could not be begun: " + DbText(e), DbReason(e));
        }
        // The record sets of the steps are closed when RunSteps returns or throws, before
        // the transaction ends; the guard rolls back whatever is not committed.
        ok = RunSteps();
        if (ok) {
            try {
                transaction->Commit();
            } catch (const CDBException& e) {
                ok = false;
                if (e.GetCategory() == CDBException::Category::ConnectionLost ||
                    e.GetCategory() == CDBException::Category::TransactionUnknown)
                    commitLost = "the connection was lost during the commit: " + DbText(e);
                else
                    Fail("the commit did not succeed: " + DbText(e), DbReason(e));
            }
        }
    } catch (const CDBException& e) {
        ok = DbFail("merging", e);
    } catch (const std::domain_error& e) {
        ok = Fail(e.what(), ReasonText(Reason::BalanceDamaged));
    } catch (const std::exception& e) {
        ok = Fail(std::string("unexpected error: ") + e.what(),
                  ReasonText(Reason::Unexpected, {CutBytes(e.what(), 100)}));
    } catch (...) {
        ok = Fail("unexpected error", ReasonText(Reason::Unexpected, {"?"}));
    }
    // The transaction is gone with its connection; whether the commit took effect is read on
    // the connection opened again.
    if (commitLost) ok = CheckLostCommit(*commitLost);
    // Nothing moved: every posting planned is picked again, as the cashier ticked it.
    if (!ok)
        for (TransItem* p : planned_) p->Picked = true;
    return ok;
}

bool MergeRun::CheckLostCommit(const std::string& why) {
    std::string numbers;
    for (const AddedReceipt& r : receipts_)
        numbers += (numbers.empty() ? "" : ",") + std::to_string(r.number);
    if (numbers.empty()) numbers = "0";
    std::size_t found = 0;
    try {
        updateDb_.Reopen();
        // The lost transaction holds the target folio's row until the server has ended it,
        // committed or rolled back: once this transaction has the row, what it reads of the
        // receipts is final. (It writes nothing and is rolled back.)
        kv::db::Transaction look(updateDb_);
        CFolioTbl folio(&updateDb_);
        folio.m_strFilter =
            Format("%s=%d and Code=%s", kv::merge::FolioAccountColumn(target_.TargetAcctType),
                   target_.TargetAcct,
                   SqlLiteral(Trim(kv::merge::TargetFolioCode(target_.TargetFolio))).c_str());
        folio.Open(CRecordset::dynaset);
        CRecordset rs(&updateDb_);
        rs.Open(CRecordset::snapshot,
                ("SELECT [Invoice] AS n, [GstAcct] AS g, [Amount] AS a FROM [dbo].[RECEIPT] "
                 "WHERE [Invoice] IN (" +
                 numbers + ")")
                    .c_str());
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string n, g, a;
            rs.GetFieldValue("n", n);
            rs.GetFieldValue("g", g);
            rs.GetFieldValue("a", a);
            // The merge's own receipt: its number, account and amount as the batch wrote them.
            for (const AddedReceipt& r : receipts_)
                if (std::atol(n.c_str()) == r.number && std::atol(g.c_str()) == r.gstAcct &&
                    std::llround(ReadAmount(a) * 100.0) == r.cents)
                    ++found;
        }
    } catch (const CDBException& e) {
        return Fail(why + "; the receipts " + numbers + " could not be looked for: " + DbText(e),
                    ReasonText(Reason::OutcomeUnknown, {numbers}));
    }
    if (found == receipts_.size() && found > 0) {
        kv::trace::Write("merge: the commit's reply was lost; its receipts " + numbers +
                         " are in the database: committed\n");
        return true;
    }
    if (found == 0)
        return Fail(why + "; none of the receipts " + numbers +
                        " is in the database: nothing was committed",
                    ReasonText(Reason::CommitLostNothingWritten));
    return Fail(why + "; only some of the receipts " + numbers + " are in the database",
                ReasonText(Reason::OutcomeUnknown, {numbers}));
}

bool MergeRun::RunSteps() {
    CFolioTbl folio(&updateDb_);
    folio.m_strFilter = "Serial=0";
    folio.Open(CRecordset::dynaset);
    CGstProfileTbl profile(&updateDb_);
    profile.m_strFilter = "Acct=0";
    profile.Open(CRecordset::dynaset);

    struct End {
        MergeRun& run;
        ~End() { run.EndBatches(); }
    } end{*this};
    Plan plan;
    if (!PlanBatches(plan) || !MoveBatches(plan)) return false;
    EndBatches();
    if (!UpdateSourceFolios(plan)) return false;
    // The target is credited with what the batches moved, summed the same way, so that both
    // sides agree to the cent whatever the grid showed.
    Moved total;
    if (!UpdateSourceProfiles(plan, total)) return false;
    if (!UpdateTargetFolio(folio, total)) return false;
    if (total.debit == 0 && total.credit == 0) return true;
    return UpdateTargetProfile(profile, total);
}

std::string MergeRun::AccountReason(Reason reason, int32_t gstAcct,
                                    const std::string& letter) const {
    for (const MergeAccount& a : accounts_)
        if (a.GstAcct == gstAcct)
            return ReasonText(reason, {Trim(a.Room), Trim(a.GstName), letter});
    return ReasonText(reason, {"", std::to_string(gstAcct), letter});
}

namespace {

// The rows of cursor read by filter, by a key of each: the row number of the first row of each
// key, for SetAbsolutePosition.
template <class Key, class KeyOf>
std::map<Key, long> RowsByKey(CRecordset& cursor, const std::string& filter, KeyOf keyOf) {
    cursor.m_strFilter = filter;
    cursor.m_strSort.clear();
    cursor.Requery();
    std::map<Key, long> rows;
    long row = 0;
    for (cursor.MoveFirst(); !cursor.IsEOF(); cursor.MoveNext()) rows.emplace(keyOf(), ++row);
    return rows;
}

// After a statement changed fewer rows than it was given: re-reads cursor's rows and returns the
// position in keys of the first whose row is gone or does not hold its new balance (balances,
// in the order of keys), or keys.size() when each does.
template <class Key, class KeyOf>
std::size_t FirstNotUpdated(CRecordset& cursor, KeyOf keyOf, const kv::db::TextField& balance,
                            const std::vector<Key>& keys, const std::vector<double>& balances) {
    const auto after = RowsByKey<Key>(cursor, cursor.m_strFilter, keyOf);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto row = after.find(keys[i]);
        if (row == after.end()) return i;
        cursor.SetAbsolutePosition(row->second);
        if (std::fabs(ReadAmount(balance) - balances[i]) > kNetEpsilon) return i;
    }
    return keys.size();
}

}  // namespace

bool MergeRun::UpdateSourceFolios(const Plan& plan) {
    // One change per folio row: the batches of an account's letter, summed in plan order.
    struct Change {
        int32_t gstAcct;
        std::string code;  // trimmed
        double debit = 0, credit = 0;
    };
    std::vector<Change> changes;
    for (const Batch& b : plan) {
        const std::string code = Trim(b.letter);
        auto same = std::find_if(changes.begin(), changes.end(), [&](const Change& c) {
            return c.gstAcct == b.account.GstAcct && c.code == code;
        });
        if (same == changes.end()) same = changes.insert(changes.end(), {b.account.GstAcct, code});
        same->debit += b.debit;
        same->credit += b.credit;
    }
    CFolioTbl folio(&updateDb_);
    folio.m_strFilter = "Serial=0";
    folio.Open(CRecordset::dynaset);
    for (std::size_t first = 0; first < changes.size(); first += CRecordset::kMaxSetRows) {
        const std::size_t end = std::min(changes.size(), first + CRecordset::kMaxSetRows);
        // The database decides which rows hold each account's code, as a lookup by the code
        // would; each row is then told apart by its account and trimmed code.
        std::string accounts, codes;
        std::set<std::string> codeSet;
        for (std::size_t i = first; i < end; ++i) {
            accounts += Format(i == first ? "%d" : ",%d", changes[i].gstAcct);
            if (codeSet.insert(changes[i].code).second)
                codes += (codes.empty() ? "" : ",") + SqlLiteral(changes[i].code);
        }
        using FolioKey = std::pair<int32_t, std::string>;
        const auto keyOf = [&] { return FolioKey(folio.GstAcct, Trim(folio.Code)); };
        std::vector<FolioKey> keys;
        std::vector<double> balances;  // the new ones, in the order of keys
        const auto rows = RowsByKey<FolioKey>(
            folio, "GstAcct IN (" + accounts + ") and Code IN (" + codes + ")", keyOf);
        for (std::size_t i = first; i < end; ++i) {
            const Change& c = changes[i];
            keys.emplace_back(c.gstAcct, c.code);
            auto found = rows.find(keys.back());
            if (found == rows.end())
                return Fail(
                    Format("account %d has no folio %s", c.gstAcct, SqlLiteral(c.code).c_str()),
                    AccountReason(Reason::FolioMissing, c.gstAcct, c.code));
            folio.SetAbsolutePosition(found->second);
            folio.Edit();
            AddTo(folio.Txfred, c.debit - c.credit, /*keepBlanks=*/true);
            AddTo(folio.Balance, c.credit - c.debit);
            balances.push_back(ReadAmount(folio.Balance));
            folio.QueueRowUpdate();
        }
        if (folio.UpdateQueued() != static_cast<long>(end - first)) {
            const std::size_t i = FirstNotUpdated(folio, keyOf, folio.Balance, keys, balances);
            if (i < keys.size())
                return Fail(Format("folio %s of account %d was not updated",
                                   SqlLiteral(keys[i].second).c_str(), keys[i].first));
            return Fail(Format("the folios of accounts %s were not all updated", accounts.c_str()));
        }
    }
    return true;
}

bool MergeRun::UpdateSourceProfiles(const Plan& plan, Moved& total) {
    // Per account, in AccountSet order: what its batches moved.
    std::vector<std::pair<int32_t, Moved>> nets;
    for (const Batch& b : plan) {
        if (nets.empty() || nets.back().first != b.account.GstAcct ||
            (&b != &plan.front() && (&b - 1)->accountIndex != b.accountIndex))
            nets.push_back({b.account.GstAcct, {}});
        nets.back().second.debit += b.debit;
        nets.back().second.credit += b.credit;
    }
    // One change per profile row: two stays of one guest change the same profile.
    std::vector<std::pair<int32_t, double>> changes;
    for (const auto& [acct, moved] : nets) {
        total.debit += moved.debit;
        total.credit += moved.credit;
        const double net = moved.debit - moved.credit;
        if (std::fabs(net) <= kNetEpsilon) continue;
        auto same = std::find_if(changes.begin(), changes.end(),
                                 [acct = acct](const auto& c) { return c.first == acct; });
        if (same == changes.end())
            changes.push_back({acct, net});
        else
            same->second += net;
    }
    CGstProfileTbl profile(&updateDb_);
    profile.m_strFilter = "Acct=0";
    profile.Open(CRecordset::dynaset);
    const std::string clock = GetClockText();
    for (std::size_t first = 0; first < changes.size(); first += CRecordset::kMaxSetRows) {
        const std::size_t end = std::min(changes.size(), first + CRecordset::kMaxSetRows);
        std::string accounts;
        for (std::size_t i = first; i < end; ++i)
            accounts += Format(i == first ? "%d" : ",%d", changes[i].first);
        const auto keyOf = [&] { return int32_t{profile.Acct}; };
        std::vector<int32_t> keys;
        std::vector<double> balances;  // the new ones, in the order of keys
        const auto rows = RowsByKey<int32_t>(profile, "Acct IN (" + accounts + ")", keyOf);
        for (std::size_t i = first; i < end; ++i) {
            const auto [acct, net] = changes[i];
            keys.push_back(acct);
            auto found = rows.find(acct);
            if (found == rows.end())
                return Fail(Format("guest profile %d is missing", acct),
                            AccountReason(Reason::ProfileMissing, acct));
            profile.SetAbsolutePosition(found->second);
            profile.Edit();
            AddTo(profile.Debit, net);
            AddTo(profile.Balance, -net);
            profile.ChangeClerk = target_.Clerk;
            profile.ChangeDate = target_.BusinessDate;
            profile.ChangeTime = clock;
            balances.push_back(ReadAmount(profile.Balance));
            profile.QueueRowUpdate();
        }
        if (profile.UpdateQueued() != static_cast<long>(end - first)) {
            const std::size_t i = FirstNotUpdated(profile, keyOf, profile.Balance, keys, balances);
            if (i < keys.size()) return Fail(Format("guest profile %d was not updated", keys[i]));
            return Fail(Format("the guest profiles %s were not all updated", accounts.c_str()));
        }
    }
    return true;
}

bool MergeRun::UpdateTargetFolio(CFolioTbl& folio, const Moved& total) {
    // The one the copies went to.
    const int32_t acct = target_.TargetAcct;
    const std::string code = SqlLiteral(Trim(kv::merge::TargetFolioCode(target_.TargetFolio)));
    if (!Seek(folio,
              Format("%s=%d and Code=%s", kv::merge::FolioAccountColumn(target_.TargetAcctType),
                     acct, code.c_str())))
        return Fail(Format("target account %d has no folio %s", acct, code.c_str()),
                    ReasonText(Reason::TargetFolioMissing,
                               {std::to_string(acct), Trim(target_.TargetName),
                                kv::merge::TargetFolioCode(target_.TargetFolio)}));
    folio.Edit();
    AddTo(folio.Credit, total.credit);
    AddTo(folio.Debit, total.debit);
    AddTo(folio.Balance, total.debit - total.credit);
    if (!folio.Update()) return Fail(Format("target folio %s was not updated", code.c_str()));
    return true;
}

bool MergeRun::UpdateTargetProfile(CGstProfileTbl& guest, const Moved& total) {
    const int32_t acct = target_.TargetAcct;
    const auto TargetProfileReason = [&] {
        return ReasonText(Reason::TargetProfileMissing,
                          {std::to_string(acct), Trim(target_.TargetName)});
    };
    const int32_t kind = target_.TargetAcctType;
    const std::string clock = GetClockText();
    const std::string filter = Format("Acct=%d", acct);
    if (kind == kv::codes::kGuestAccount) {
        if (!Seek(guest, filter))
            return Fail(Format("target guest profile %d is missing", acct), TargetProfileReason());
        guest.Edit();
        AddTo(guest.Credit, total.credit);
        AddTo(guest.Debit, total.debit);
        AddTo(guest.Balance, total.debit - total.credit);
        guest.ChangeClerk = target_.Clerk;
        guest.ChangeDate = target_.BusinessDate;
        guest.ChangeTime = clock;
        if (!guest.Update()) return Fail(Format("target guest profile %d was not updated", acct));
    } else if (kind == kv::codes::kGroupAccount) {
        CGrpProfileTbl group(&updateDb_);
        group.Open(CRecordset::dynaset);
        if (!Seek(group, filter))
            return Fail(Format("target group profile %d is missing", acct), TargetProfileReason());
        group.Edit();
        AddTo(group.Charge, total.debit);
        AddTo(group.Credit, total.credit);
        AddTo(group.PostConstrain, total.credit - total.debit);
        AddTo(group.Balance, total.debit - total.credit);
        group.ChgClerk = target_.Clerk;
        group.ChgDate = target_.BusinessDate;
        group.ChgTime = clock;
        if (!group.Update()) return Fail(Format("target group profile %d was not updated", acct));
    } else if (kind >= kv::codes::kCompanyAccount) {
        CTaMainTbl company(&updateDb_);
        company.Open(CRecordset::dynaset);
        if (!Seek(company, filter))
            return Fail(Format("target company profile %d is missing", acct),
                        TargetProfileReason());
        company.Edit();
        AddTo(company.varcharge, total.debit);
        AddTo(company.Credit, total.credit);
        AddTo(company.Balance, total.debit - total.credit);
        company.Chg_clerk = target_.Clerk;
        company.Chg_date = target_.BusinessDate;
        company.Chg_time = clock;
        if (!company.Update())
            return Fail(Format("target company profile %d was not updated", acct));
    }
    // Negative kinds keep no profile.
    return true;
}
