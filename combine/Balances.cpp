/*
 * Moves the amounts of combined postings, in cents, from the source accounts' folio and profile
 * rows to those of one target. Apply runs the steps in a fixed order: the source folios, the
 * source profiles, which also add up the totals, then the target's folio and profile, both fed by
 * those totals. Source rows are edited in batches, queued, sent together and checked by the number
 * of rows changed; a target row is written by itself. The first refusal ends the run, and nothing
 * here rolls back, so undoing rows already written is left to the caller.
 */
#include "combine/Balances.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

#include "combine/KeyedWrite.h"
#include "combine/MergeText.h"
#include "platform/db/Recordset.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "records/Codes.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstProfileTbl.h"
#include "records/TaMainTbl.h"

namespace kv::merge {

namespace {

using kv::text::Format;
using kv::text::ReadAmount;
using kv::text::Trim;

// The rows of cursor read by filter, by a key of each: the row number of the first row of each
// key, for SetAbsolutePosition.
template <class Key, class KeyOf>
std::map<Key, long> RowsByKey(CRecordset& cursor, const std::string& filter, KeyOf keyOf) {
    // The filter stays in the cursor after the call; FirstNotUpdated relies on that to read the
    // same rows again.
    cursor.m_strFilter = filter;
    cursor.m_strSort.clear();
    cursor.Requery();
    std::map<Key, long> rows;
    long row = 0;
    // ++row runs for every row, also when emplace finds the key present and keeps its first
    // number. Rows with the keys A, A, B give A=1 and B=3, so the numbers remain the cursor's own
    // positions, counted from 1.
    for (cursor.MoveFirst(); !cursor.IsEOF(); cursor.MoveNext()) rows.emplace(keyOf(), ++row);
    return rows;
}

// After a statement changed fewer rows than it was given: re-reads cursor's rows and returns the
// position in keys of the first whose row is gone or does not hold its new balance (balances,
// in the order of keys), or keys.size() when each does.
template <class Key, class KeyOf>
std::size_t FirstNotUpdated(CRecordset& cursor, KeyOf keyOf, const kv::db::TextField& balance,
                            const std::vector<Key>& keys, const std::vector<double>& balances) {
    // The new Requery replaces the edited values in the cursor with what the database holds now,
    // which is what has to be compared.
    const auto after = RowsByKey<Key>(cursor, cursor.m_strFilter, keyOf);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto row = after.find(keys[i]);
        if (row == after.end()) return i;
        cursor.SetAbsolutePosition(row->second);
        // balance is a field of cursor and so follows SetAbsolutePosition. Both amounts are
        // doubles, and the tolerance of a tenth of a cent absorbs their rounding: against 12.30, a
        // row that reads 12.31 counts as not updated.
        if (std::fabs(ReadAmount(balance) - balances[i]) > 0.001) return i;
    }
    return keys.size();
}

// "5,6,7": the keys of changes[first, end) as a statement's list.
template <class T, class KeyOf>
std::string KeyList(const std::vector<T>& changes, std::size_t first, std::size_t end,
                    KeyOf keyOf) {
    // Keys may repeat: an account with two folio codes gives "5,5,6", and an IN list returns no
    // row twice for that. The callers pass at least one change, so the list is not empty.
    std::string list;
    for (std::size_t i = first; i < end; ++i)
        list += Format(i == first ? "%d" : ",%d", keyOf(changes[i]));
    return list;
}

}  // namespace

// One amount column of a row and what it moves by.
struct Balances::Change {
    // Refers to the field of the row under edit, so a Change has to be used before the cursor
    // moves on.
    kv::db::TextField& amount;
    const char* column;  // bracketed, as the catalog names it
    long long delta;     // cents
    bool keepBlanks = false;
};

// Puts the deltas into the fields of the row under edit, in the order given, and stops at the
// first fault. Fields before that one already hold their new values by then, so a caller must
// return without Update or QueueRowUpdate when this refuses. An amount that is no finite number is
// refused directly; one outside the column's range goes through refuse_, with the row, the account
// and the column in the miss.
Result Balances::AddAll(const char* table, BalanceMiss::Row row, int32_t acct,
                        const std::string& code, std::initializer_list<Change> changes) {
    for (const Change& c : changes) {
        const std::optional<AmountFault> fault =
            AddTo(c.amount, c.delta, AmountRange::Of(db_, table, c.column), c.keepBlanks);
        if (!fault) continue;
        if (fault->damaged)
            return Refuse(
                Reason::BalanceDamaged, {},
                std::string("an amount is not a finite number: ") + c.column + " " + fault->amount);
        std::string column = c.column;
        // Takes the brackets off for the message: "[Txfred]" has 8 characters, and the 6 from
        // position 1 are "Txfred".
        column = column.substr(1, column.size() - 2);
        BalanceMiss miss;
        miss.row = row;
        miss.acct = acct;
        miss.code = code;
        miss.why = Format("%s %s of account %d is out of the column's range: %s", table,
                          column.c_str(), acct, fault->amount.c_str());
        miss.outOfRange = true;
        miss.column = column;
        miss.amount = fault->amount;
        return refuse_(miss);
    }
    return {};
}

// refuse turns a BalanceMiss into the Refusal that Apply hands back. stamp is not called here but
// when profile rows are about to be changed, so it gives the clerk and time of the write.
Balances::Balances(CDatabase& updateDb, int sign, std::function<Refusal(const BalanceMiss&)> refuse,
                   std::function<ChangeStamp()> stamp)
    : db_(updateDb), sign_(sign), refuse_(std::move(refuse)), stamp_(std::move(stamp)) {}

// Builds the refusal for a row that was not found (missing true) or was found but not written
// (missing false). The range fields of the miss keep their defaults; AddAll fills those itself.
// acct 0 with an empty code means that no single row could be named.
Refusal Balances::Miss(BalanceMiss::Row row, bool missing, int32_t acct, const std::string& code,
                       std::string why) const {
    BalanceMiss miss;
    miss.row = row;
    miss.missing = missing;
    miss.acct = acct;
    miss.code = code;
    miss.why = std::move(why);
    return refuse_(miss);
}

// The source profiles must come before the target, because SourceProfiles is what fills total.
Result Balances::Apply(const std::vector<SourceMove>& moves, const BalanceTarget& target) {
    if (Result r = SourceFolios(moves); !r) return r;
    Totals total;
    if (Result r = SourceProfiles(moves, total); !r) return r;
    // Runs even when nothing adds up to an amount, so a missing target folio is refused in that
    // case too.
    if (Result r = TargetFolio(target, total); !r) return r;
    // Both sums must be 0 to skip the profile. Debit 50.00 with credit 50.00 leaves the balance
    // alone but still changes the debit and credit columns.
    if (total.debit == 0 && total.credit == 0) return {};
    return TargetProfile(target, total);
}

Result Balances::SourceFolios(const std::vector<SourceMove>& moves) {
    // One change per folio row: the moves of an account's letter, summed in the order given.
    struct FolioChange {
        int32_t gstAcct;
        std::string code;  // trimmed
        long long debit = 0, credit = 0;
    };
    std::vector<FolioChange> changes;
    for (const SourceMove& m : moves) {
        const std::string code = Trim(m.letter);
        // Letters are compared trimmed, so debits of 30.00 on "A" and 20.00 on "A " of one account
        // become a single change of 5000 cents. One change per key is also what allows the number
        // of updated rows to be compared with the number of changes further down.
        auto same = std::find_if(changes.begin(), changes.end(), [&](const FolioChange& c) {
            return c.gstAcct == m.gstAcct && c.code == code;
        });
        if (same == changes.end()) same = changes.insert(changes.end(), {m.gstAcct, code});
        same->debit += m.debit;
        same->credit += m.credit;
    }
    CFolioTbl folio(&db_);
    // Serves only to open the cursor; RowsByKey puts each batch's own filter in its place.
    folio.m_strFilter = "Serial=0";
    folio.Open(CRecordset::dynaset);
    // Each batch is read, edited, sent and counted before the next one, since the next Requery
    // replaces the rows of the cursor.
    for (std::size_t first = 0; first < changes.size(); first += CRecordset::kMaxSetRows) {
        const std::size_t end = std::min(changes.size(), first + CRecordset::kMaxSetRows);
        // The database decides which rows hold each account's code, as a lookup by the code
        // would; each row is then told apart by its account and trimmed code.
        const std::string accounts =
            KeyList(changes, first, end, [](const FolioChange& c) { return c.gstAcct; });
        std::string codes;
        std::set<std::string> codeSet;
        for (std::size_t i = first; i < end; ++i)
            if (codeSet.insert(changes[i].code).second)
                codes += (codes.empty() ? "" : ",") + SqlLiteral(changes[i].code);
        using FolioKey = std::pair<int32_t, std::string>;
        const auto keyOf = [&] { return FolioKey(folio.GstAcct, Trim(folio.Code)); };
        std::vector<FolioKey> keys;
        std::vector<double> balances;  // the new ones, in the order of keys
        // The two lists together can match more rows than were asked for: the changes (5, A) and
        // (6, B) also bring in (5, B) and (6, A) where those exist. Such rows stay in the map and
        // are not edited, because the loop looks up the exact pairs.
        const auto rows = RowsByKey<FolioKey>(
            folio, "GstAcct IN (" + accounts + ") and Code IN (" + codes + ")", keyOf);
        for (std::size_t i = first; i < end; ++i) {
            const FolioChange& c = changes[i];
            keys.emplace_back(c.gstAcct, c.code);
            auto found = rows.find(keys.back());
            // Returning from here sends nothing of this batch, as UpdateQueued comes after the
            // loop. Earlier batches have been written by then.
            if (found == rows.end())
                return Miss(
                    BalanceMiss::SourceFolio, true, c.gstAcct, c.code,
                    Format("account %d has no folio %s", c.gstAcct, SqlLiteral(c.code).c_str()));
            folio.SetAbsolutePosition(found->second);
            folio.Edit();
            // Txfred and Balance move by the same amount in opposite directions. A debit of 50.00
            // and a credit of 20.00 give 3000 for Txfred and -3000 for Balance, before Signed is
            // applied. A change that nets to 0 is still queued here, unlike in SourceProfiles.
            if (Result r = AddAll(CFolioTbl::kTable, BalanceMiss::SourceFolio, c.gstAcct, c.code,
                                  {{folio.Txfred, "[Txfred]", Signed(c.debit - c.credit),
                                    /*keepBlanks=*/true},
                                   {folio.Balance, "[Balance]", Signed(c.credit - c.debit)}});
                !r)
                return r;
            // Read after AddAll, so this is the new balance, the one FirstNotUpdated expects to
            // find in the database.
            balances.push_back(ReadAmount(folio.Balance));
            folio.QueueRowUpdate();
        }
        // Each change stands for one row, so a lower count means that some row was not written.
        // The rows are read again just to name the first of them.
        if (folio.UpdateQueued() != static_cast<long>(end - first)) {
            const std::size_t i = FirstNotUpdated(folio, keyOf, folio.Balance, keys, balances);
            // When each row turns out to hold its new balance after all, the step is still
            // refused, with the accounts of the whole batch in the message.
            if (i < keys.size())
                return Miss(BalanceMiss::SourceFolio, false, keys[i].first, keys[i].second,
                            Format("folio %s of account %d was not updated",
                                   SqlLiteral(keys[i].second).c_str(), keys[i].first));
            return Miss(BalanceMiss::SourceFolio, false, 0, "",
                        Format("the folios of accounts %s were not all updated", accounts.c_str()));
        }
    }
    return {};
}

Result Balances::SourceProfiles(const std::vector<SourceMove>& moves, Totals& total) {
    // Per run of one account, in the order given: what its moves moved.
    std::vector<std::pair<int32_t, Totals>> nets;
    for (const SourceMove& m : moves) {
        // A new entry starts when the account or the run changes. The address test keeps &m - 1
        // inside the vector, whose elements lie side by side.
        if (nets.empty() || nets.back().first != m.gstAcct ||
            (&m != &moves.front() && (&m - 1)->run != m.run))
            nets.push_back({m.gstAcct, {}});
        nets.back().second.debit += m.debit;
        nets.back().second.credit += m.credit;
    }
    // One change per profile row: two stays of one guest change the same profile.
    std::vector<std::pair<int32_t, long long>> changes;
    for (const auto& [acct, moved] : nets) {
        // Added before the test for a net of 0, so that a source whose debit and credit cancel out
        // still counts in the target's totals.
        total.debit += moved.debit;
        total.credit += moved.credit;
        const long long net = moved.debit - moved.credit;
        // The test is made per run, not per account. A single run of 30.00 debit and 30.00 credit
        // leaves the profile alone, while two runs netting 30.00 and -30.00 leave a change of 0,
        // whose row is still looked up, stamped and written.
        if (net == 0) continue;
        auto same = std::find_if(changes.begin(), changes.end(),
                                 [acct = acct](const auto& c) { return c.first == acct; });
        if (same == changes.end())
            changes.push_back({acct, net});
        else
            same->second += net;
    }
    CGstProfileTbl profile(&db_);
    profile.m_strFilter = "Acct=0";
    profile.Open(CRecordset::dynaset);
    // Taken once, so that the source profiles of all batches carry the same clerk, date and time.
    const ChangeStamp stamp = stamp_();
    for (std::size_t first = 0; first < changes.size(); first += CRecordset::kMaxSetRows) {
        const std::size_t end = std::min(changes.size(), first + CRecordset::kMaxSetRows);
        const std::string accounts =
            KeyList(changes, first, end, [](const auto& c) { return c.first; });
        const auto keyOf = [&] { return int32_t{profile.Acct}; };
        std::vector<int32_t> keys;
        std::vector<double> balances;  // the new ones, in the order of keys
        const auto rows = RowsByKey<int32_t>(profile, "Acct IN (" + accounts + ")", keyOf);
        for (std::size_t i = first; i < end; ++i) {
            const auto [acct, net] = changes[i];
            keys.push_back(acct);
            auto found = rows.find(acct);
            if (found == rows.end())
                return Miss(BalanceMiss::SourceProfile, true, acct, "",
                            Format("guest profile %d is missing", acct));
            profile.SetAbsolutePosition(found->second);
            profile.Edit();
            // A net of 3000 cents adds 3000 to Debit and -3000 to Balance, before Signed is
            // applied.
            if (Result r = AddAll(CGstProfileTbl::kTable, BalanceMiss::SourceProfile, acct, "",
                                  {{profile.Debit, "[Debit]", Signed(net)},
                                   {profile.Balance, "[Balance]", Signed(-net)}});
                !r)
                return r;
            // Set between Edit and QueueRowUpdate, so the stamp goes out in the same write as the
            // amounts.
            profile.ChangeClerk = stamp.clerk;
            profile.ChangeDate = stamp.date;
            profile.ChangeTime = stamp.clock;
            balances.push_back(ReadAmount(profile.Balance));
            profile.QueueRowUpdate();
        }
        // As with the folios, a short count is followed by a second reading, here by account
        // alone.
        if (profile.UpdateQueued() != static_cast<long>(end - first)) {
            const std::size_t i = FirstNotUpdated(profile, keyOf, profile.Balance, keys, balances);
            if (i < keys.size())
                return Miss(BalanceMiss::SourceProfile, false, keys[i], "",
                            Format("guest profile %d was not updated", keys[i]));
            return Miss(BalanceMiss::SourceProfile, false, 0, "",
                        Format("the guest profiles %s were not all updated", accounts.c_str()));
        }
    }
    return {};
}

Result Balances::TargetFolio(const BalanceTarget& target, const Totals& total) {
    CFolioTbl folio(&db_);
    folio.m_strFilter = "Serial=0";
    folio.Open(CRecordset::dynaset);
    const std::string code = SqlLiteral(target.folioCode);
    // The column that holds the account depends on the target's kind; the sources, being guests,
    // are looked up by GstAcct.
    if (!Seek(folio, Format("%s=%d and Code=%s", FolioAccountColumn(target.kind), target.acct,
                            code.c_str())))
        return Miss(BalanceMiss::TargetFolio, true, target.acct, target.folioCode,
                    Format("target account %d has no folio %s", target.acct, code.c_str()));
    folio.Edit();
    // Balance moves against the direction used for the sources: debit 50.00 and credit 20.00 add
    // 3000 here, where the source folios got -3000, both before Signed.
    if (Result r =
            AddAll(CFolioTbl::kTable, BalanceMiss::TargetFolio, target.acct, target.folioCode,
                   {{folio.Credit, "[Credit]", Signed(total.credit)},
                    {folio.Debit, "[Debit]", Signed(total.debit)},
                    {folio.Balance, "[Balance]", Signed(total.debit - total.credit)}});
        !r)
        return r;
    // This row is written at once, without the queue, so the result of Update alone tells whether
    // it was changed.
    if (!folio.Update())
        return Miss(BalanceMiss::TargetFolio, false, target.acct, target.folioCode,
                    Format("target folio %s was not updated", code.c_str()));
    return {};
}

Result Balances::TargetProfile(const BalanceTarget& target, const Totals& total) {
    const ChangeStamp s = stamp_();
    // Signed is applied here, so the branches below pass these values on as they are;
    // PostConstrain alone is computed separately.
    const long long debit = Signed(total.debit), credit = Signed(total.credit);
    const long long balance = Signed(total.debit - total.credit);
    const auto add = [&](const char* table, std::initializer_list<Change> changes) {
        return AddAll(table, BalanceMiss::TargetProfile, target.acct, "", changes);
    };
    if (target.kind == kv::codes::kGuestAccount)
        return TargetRow<CGstProfileTbl>(
            "guest", target.acct,
            [&](CGstProfileTbl& p) {
                return add(CGstProfileTbl::kTable, {{p.Credit, "[Credit]", credit},
                                                    {p.Debit, "[Debit]", debit},
                                                    {p.Balance, "[Balance]", balance}});
            },
            [&](CGstProfileTbl& p) {
                p.ChangeClerk = s.clerk;
                p.ChangeDate = s.date;
                p.ChangeTime = s.clock;
            });
    if (target.kind == kv::codes::kGroupAccount)
        return TargetRow<CGrpProfileTbl>(
            "group", target.acct,
            [&](CGrpProfileTbl& p) {
                // PostConstrain moves opposite to Balance. With debit 50.00 and credit 20.00,
                // before Signed, Charge gets 5000, Credit 2000, PostConstrain -3000 and Balance
                // 3000.
                return add(CGrpProfileTbl::kTable, {{p.Charge, "[Charge]", debit},
                                                    {p.Credit, "[Credit]", credit},
                                                    {p.PostConstrain, "[PostConstrain]",
                                                     Signed(total.credit - total.debit)},
                                                    {p.Balance, "[Balance]", balance}});
            },
            [&](CGrpProfileTbl& p) {
                p.ChgClerk = s.clerk;
                p.ChgDate = s.date;
                p.ChgTime = s.clock;
            });
    // Guest and group have returned by now, so every remaining kind from kCompanyAccount upward
    // uses TaMain.
    if (target.kind >= kv::codes::kCompanyAccount)
        return TargetRow<CTaMainTbl>(
            "company", target.acct,
            [&](CTaMainTbl& p) {
                return add(CTaMainTbl::kTable, {{p.varcharge, "[varcharge]", debit},
                                                {p.Credit, "[Credit]", credit},
                                                {p.Balance, "[Balance]", balance}});
            },
            [&](CTaMainTbl& p) {
                p.Chg_clerk = s.clerk;
                p.Chg_date = s.date;
                p.Chg_time = s.clock;
            });
    // Negative kinds keep no profile.
    return {};
}

// Shared by the three kinds of target profile, whose columns have different names: amounts applies
// the deltas and may refuse, stamp fills in the change fields, and what is the word for the kind
// in the messages.
template <class Profile, class Amounts, class Stamp>
Result Balances::TargetRow(const char* what, int32_t acct, Amounts amounts, Stamp stamp) {
    Profile profile(&db_);
    profile.Open(CRecordset::dynaset);
    if (!Seek(profile, Format("Acct=%d", acct)))
        return Miss(BalanceMiss::TargetProfile, true, acct, "",
                    Format("target %s profile %d is missing", what, acct));
    profile.Edit();
    // A refusal leaves before stamp and Update, so the half-edited row is not written.
    if (Result r = amounts(profile); !r) return r;
    stamp(profile);
    if (!profile.Update())
        return Miss(BalanceMiss::TargetProfile, false, acct, "",
                    Format("target %s profile %d was not updated", what, acct));
    return {};
}

}  // namespace kv::merge
