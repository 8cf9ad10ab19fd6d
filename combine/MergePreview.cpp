/*
 * Builds the text lines that tell the cashier what a merge, or the undoing of one, does to the
 * folio balances. Both entry points first write the lines that need no balance, then look up each
 * folio's current balance and print it with a signed change. A folio that is not found travels as
 * an empty optional from the lookup to the formatter, which words it. A database error ends the
 * lookups and becomes a line of text, so the caller still gets an answer to show. No state is kept
 * between calls.
 */
#include "combine/MergePreview.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "combine/AccountSetBuilder.h"
#include "combine/MergeText.h"
#include "combine/SplitPart.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"
#include "records/Codes.h"
#include "records/FolioTbl.h"

namespace kv::dialogs {

namespace {

using kv::text::Format;
using kv::text::Gbk;
using kv::text::Trim;

std::string Money(double value) {
    return kv::text::FormatAmount(value);
}

// The balance of one folio, or nothing when there is no such folio.
std::optional<double> FolioBalance(CDatabase& db, const char* column, int32_t acct,
                                   const std::string& code) {
    CFolioTbl folio(&db);
    // column goes into the filter as it stands, so it has to be a column name chosen by code; only
    // the folio code is quoted, after trimming.
    folio.m_strFilter = Format("%s=%d and Code=%s", column, acct, SqlLiteral(Trim(code)).c_str());
    folio.Open(CRecordset::snapshot);
    // Absence is told apart from a zero balance: returning 0.0 here would show figures for a folio
    // that does not exist.
    if (folio.GetRecordCount() <= 0) return std::nullopt;
    return kv::text::ReadAmount(folio.Balance);
}

std::string BalanceLine(const std::string& who, const std::string& code, std::optional<double> now,
                        double change) {
    std::string line = Format(Gbk("%s 帐本 %s: ").c_str(), who.c_str(), Trim(code).c_str());
    // This tests whether there is a folio, not its amount: a balance of 0.0 still goes on to the
    // figures. Without a folio the change is not shown at all.
    if (!now) return line + Gbk("无此帐本");
    return line + Money(*now) + " -> " + Money(*now + change);
}

// "<who> 帐本 <code>: <balance> -> <after>" of the folio of account acct by the kind's column.
std::string FolioLine(CDatabase& db, const std::string& who, const char* column, int32_t acct,
                      const std::string& code, double change) {
    return BalanceLine(who, code, FolioBalance(db, column, acct, code), change);
}

}  // namespace

// With a net of 80, a source folio at 20 shows 20 -> 100 and a target folio at 200 shows 200 ->
// 120.
std::vector<std::string> ReversalPreviewLines(CDatabase& queryDb, const CombineEntry& combine) {
    const double net = kv::text::ReadAmount(combine.Amount);
    std::vector<std::string> lines = {Format(Gbk("收据: %d  金额: %s").c_str(), combine.Invoice,
                                             kv::merge::ShownAmount(net).c_str())};
    try {
        // The outer Trim removes the joining blank when the room or the name is empty.
        const std::string source = Trim(Trim(combine.SourceRoom) + " " + Trim(combine.SourceName));
        const std::string target =
            Gbk("目标 ") + Trim(Trim(combine.TargetRoom) + " " +
                                Trim(TargetName(queryDb, combine.TargetKind, combine.TargetAcct)));
        // The source gets the net back, the target gives it up, as the merge moved it.
        lines.push_back(FolioLine(queryDb, source, "GstAcct", combine.SourceAcct,
                                  kv::text::TrimRight(combine.Folio), net));
        // A source folio is looked up by GstAcct, but the target's column depends on its kind, and
        // its code passes through TargetFolioCode as in the merge's own preview.
        lines.push_back(
            FolioLine(queryDb, target, kv::merge::FolioAccountColumn(combine.TargetKind),
                      combine.TargetAcct, kv::merge::TargetFolioCode(combine.TargetFolio), -net));
    } catch (const CDBException& e) {
        kv::trace::Printf("reversal preview: the balances cannot be read: %s\n", e.what());
        lines.push_back(Gbk("余额无法读取"));
    }
    return lines;
}

std::vector<std::string> MergePreviewLines(CDatabase& queryDb, const MergeTarget& target,
                                           const AccountSet& accounts, const Postings& postings,
                                           double tickedDebit, double tickedCredit) {
    std::size_t count = 0;
    // Counts every picked posting, while the balance lines below take in only those that match an
    // account of the set.
    for (const TransItem& p : postings) count += p.Picked;
    std::vector<std::string> lines = {
        Format(Gbk("已选帐目: %zu 笔").c_str(), count),
        Format(Gbk("借方: %s  贷方: %s").c_str(), Money(tickedDebit).c_str(),
               Money(tickedCredit).c_str()),
    };
    // The balances are a forecast only: when they cannot be read the question is still asked,
    // and the merge reads them again under its locks.
    try {
        // Collected apart from lines and appended only after the last lookup has succeeded, so an
        // error halfway leaves no partial list of balances.
        std::vector<std::string> balances;
        // Each source folio moves by its credits minus its charges, as the merge's batch does.
        for (const MergeAccount& account : accounts) {
            std::vector<std::pair<std::string, double>> folios;  // letter, change
            for (const TransItem& p : postings) {
                // Both the register and the account number must agree before a posting counts for
                // this account.
                if (!p.Picked || p.Register != account.Register || p.GstAcct != account.GstAcct)
                    continue;
                // Trimmed so that "A" and "A " add up in one entry instead of giving two lines for
                // one folio.
                const std::string letter = kv::text::TrimRight(p.Folio);
                auto it = folios.begin();
                while (it != folios.end() && it->first != letter) ++it;
                // insert may move the elements, so its returned iterator replaces the old one.
                if (it == folios.end()) it = folios.insert(folios.end(), {letter, 0.0});
                // A split posting moves its part only.
                const double moved = kv::merge::MovedAmount(p);
                // A charge of 100 and a credit of 30 give a change of -70: a source folio at 100
                // goes down to 30.
                it->second += kv::codes::IsCharge(p.TransCode) ? -moved : moved;
            }
            // Pairs sort by letter first, and each letter occurs once, so the change never decides
            // the order.
            std::sort(folios.begin(), folios.end());
            const std::string who = Trim(Trim(account.Room) + " " + Trim(account.GstName));
            for (const auto& [letter, change] : folios)
                balances.push_back(
                    BalanceLine(who, letter,
                                FolioBalance(queryDb, "GstAcct", account.GstAcct, letter), change));
        }
        const std::string code = kv::merge::TargetFolioCode(target.TargetFolio);
        const std::string who =
            Gbk("目标 ") + Trim(Trim(target.TargetRoom) + " " + Trim(target.TargetName));
        // The target's change comes from the totals handed in, not from the sums above. Debit 100
        // and credit 30 give +70, the mirror of the -70 on the source side.
        balances.push_back(
            BalanceLine(who, code,
                        FolioBalance(queryDb, kv::merge::FolioAccountColumn(target.TargetAcctType),
                                     target.TargetAcct, code),
                        tickedDebit - tickedCredit));
        lines.insert(lines.end(), balances.begin(), balances.end());
    } catch (const CDBException& e) {
        kv::trace::Printf("merge preview: the balances cannot be read: %s\n", e.what());
        lines.push_back(Gbk("余额无法读取"));
    }
    return lines;
}

}  // namespace kv::dialogs
