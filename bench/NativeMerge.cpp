/*
 * Moves the picked postings of an account set to the target account with plain SQL over the client
 * library's own connection, and times this from BEGIN to COMMIT. NativeMerge walks the accounts
 * and calls Writer::Batch until nothing is left; a batch takes a receipt number, copies and
 * rewrites its postings and ends in Close. The source profile follows the batches of its account,
 * and FinishNative updates the target and commits. For the set-based shape, NativeMerge only hands
 * over to NativeSetMerge.
 */
#include "bench/NativeMerge.h"

#include "bench/NativeConnection.h"

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "combine/MergeText.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"

namespace kvbench {

namespace {

using kv::text::CutBytes;
using kv::text::FormatAmount;
using kv::text::Trim;
using kv::text::TrimRight;

// The statements, in the native dialect of both backends (unquoted table names, quoted
// column names: PostgreSQL's columns are lower case, SQLite's names ignore case).
enum Statement {
    // The values index kSql and also serve as the statement numbers given to Connection::Run, so a
    // new entry must go at the same place in both lists.
    kAddReceipt,
    kCopy,
    kRewrite,
    kSummary,
    kCompleteReceipt,
    kSourceFolio,
    kSourceProfile,
    kTargetFolio,
    kTargetProfile
};

// Parameters are bound by position: the lists built in Batch, Close, NativeMerge and FinishNative
// must follow the order of the question marks here.
const char* const kSql[] = {
    // kAddReceipt
    "INSERT INTO receipt (\"date\", \"time\", clerk, amount, folio) VALUES (?, ?, ?, '10', ?) "
    "RETURNING invoice",
    // kCopy: every column but serial and posid, as the posting holds it before its rewrite.
    "INSERT INTO trans (register, gstacct, grpacct, companyacct, \"date\", \"time\", transcode, "
    "subtrancode, room, refer, persons, meal, folio, memodate, excode, exrate, discount, "
    "foreignamount, amount, memoamount, \"comment\", receiptno, receiptdate, receipttime, "
    "txfrgstacct, txfrgrpacct, txfrcompacct, txfrname, txfrroom, voiddate, voidtime, voidclerk, "
    "settled, audit, \"ignore\", clerk, selected, settledclerk, mark, isdeposit, history, "
    "txfrreceipt, txfrposacct) "
    "SELECT ?, ?, -1, -1, ?, \"time\", transcode, subtrancode, room, ?, persons, meal, ?, "
    "memodate, excode, exrate, discount, foreignamount, amount, memoamount, trim(\"comment\"), "
    "receiptno, receiptdate, receipttime, ?, -1, -1, ?, ?, voiddate, voidtime, voidclerk, "
    "settled, 2, \"ignore\", clerk, selected, settledclerk, 3, isdeposit, history, ?, "
    "txfrposacct FROM trans WHERE serial = ? AND settled = 0",
    // kRewrite
    "UPDATE trans SET settled = 2, receiptno = ?, receiptdate = ?, receipttime = ?, "
    "settledclerk = ? WHERE serial = ? AND settled = 0",
    // kSummary
    "INSERT INTO trans (register, gstacct, grpacct, companyacct, \"date\", memodate, "
    "receiptdate, \"time\", receipttime, transcode, room, refer, folio, amount, foreignamount, "
    "memoamount, excode, exrate, discount, \"comment\", receiptno, settled, clerk, settledclerk, "
    "mark, persons, meal) VALUES (?, ?, -1, -1, ?, ?, ?, ?, ?, 191, ?, ?, ?, ?, ?, ?, '', 1, 0, "
    "?, ?, 1, ?, ?, 3, -1, -1)",
    // kCompleteReceipt (guest target)
    "UPDATE receipt SET gstacct = ?, \"date\" = ?, \"time\" = ?, clerk = ?, amount = ?, "
    "folio = ?, cityledger = 0, txfrgstacct = ?, txfrroom = ?, txfrfolio = ?, txfraccttype = 0 "
    "WHERE invoice = ?",
    // kSourceFolio
    "UPDATE folio SET txfred = txfred + ?, balance = balance - ? WHERE gstacct = ? AND code = ?",
    // kSourceProfile
    "UPDATE gstprofile SET debit = debit + ?, balance = balance - ?, changeclerk = ?, "
    "changedate = ?, changetime = ? WHERE acct = ?",
    // kTargetFolio
    "UPDATE folio SET credit = credit + ?, debit = debit + ?, balance = balance + ? "
    "WHERE gstacct = ? AND code = ?",
    // kTargetProfile
    "UPDATE gstprofile SET credit = credit + ?, debit = debit + ?, balance = balance + ?, "
    "changeclerk = ?, changedate = ?, changetime = ? WHERE acct = ?",
};

class Writer {
  public:
    Writer(Connection& c, const MergeTarget& t) : c_(c), t_(t) {}
    // Counts what goes through Run; BEGIN and COMMIT use Exec and are added in FinishNative.
    long statements = 0;

    // For writes that must change exactly one row. A condition such as settled = 0 turns a posting
    // that is no longer open into a count of 0, and this turns the count into an exception.
    void One(Statement s, const std::vector<Param>& params, const char* what) {
        if (Run(s, params) != 1) throw std::runtime_error(std::string("no row: ") + what);
    }
    long Run(Statement s, const std::vector<Param>& params, long long* key = nullptr) {
        ++statements;
        return c_.Run(s, kSql[s], params, key);
    }

    // One batch of account a: its picked postings on the folio letter of the first one left.
    // Returns false when the account has none left. d, c: the batch's sums.
    bool Batch(const MergeAccount& a, const Postings& postings, std::vector<bool>& moved, double& d,
               double& c) {
        d = c = 0;
        std::string letter;
        long long receipt = 0;
        const std::string room = Trim(a.Room), name = Trim(a.GstName);
        // Each call scans the whole list for one folio letter. With open postings on folios A, B,
        // A the first call moves the first and third, the second call moves the second, and a
        // third call returns false.
        for (std::size_t i = 0; i < postings.Count(); ++i) {
            const TransItem& p = postings[i];
            if (!p.Picked || moved[i] || p.Register != a.Register || p.GstAcct != a.GstAcct)
                continue;
            if (letter.empty()) {
                letter = TrimRight(p.Folio);
                // The receipt comes first because its number goes into the copies and rewrites,
                // but only once a posting is found, so an account without any gets no receipt.
                // Close later replaces the amount inserted here.
                Run(kAddReceipt, {D(t_.BusinessDate), T(GetClockText()), T(t_.Clerk), T(letter)},
                    &receipt);
                if (receipt <= 0) throw std::runtime_error("no receipt number");
            } else if (TrimRight(p.Folio) != letter) {
                continue;
            }
            (p.TransCode > kv::codes::kLastChargeCode ? c : d) += p.Amount;
            // The copy must precede the rewrite: it selects the posting while settled is 0, and
            // the rewrite sets it to 2. In the other order the copy would find no row and One
            // would throw.
            One(kCopy,
                {I(t_.TargetRegister), I(t_.TargetAcct), D(t_.BusinessDate),
                 T(kv::merge::CopyDescription(p.Refer, room, name)),
                 T(kv::merge::TargetFolioCode(t_.TargetFolio)), I(a.GstAcct),
                 T(Trim(CutBytes(name, kv::merge::kTxfrNameBytes))),
                 T(Trim(CutBytes(room, kv::merge::kTxfrRoomBytes))), I(receipt), I(p.Serial)},
                "copy");
            One(kRewrite,
                {I(receipt), D(t_.BusinessDate), T(GetClockText()), T(t_.Clerk), I(p.Serial)},
                "rewrite");
            moved[i] = true;
        }
        if (letter.empty()) return false;
        Close(a, letter, receipt, d, c);
        return true;
    }

    // The batch's summary, its receipt completed and its source folio.
    void Close(const MergeAccount& a, const std::string& letter, long long receipt, double d,
               double c) {
        // The net amount that leaves the source account. Debits of 120 and credits of 20 give 100,
        // by which txfred rises and the folio's balance falls.
        const std::string net = FormatAmount(d - c);
        const std::string clerk = TrimRight(t_.Clerk);
        Run(kSummary,
            {I(a.Register), I(a.GstAcct), D(t_.BusinessDate), D(t_.BusinessDate),
             D(t_.BusinessDate), T(GetClockText()), T(TrimRight(GetClockText())),
             T(Trim(t_.TargetRoom)),
             T(kv::merge::SummaryDescription(t_.TargetAcctType, t_.TargetRoom, t_.TargetName)),
             T(letter), T(net), T(net), T(net), T(kv::merge::kSummaryComment), I(receipt), T(clerk),
             T(clerk)});
        One(kCompleteReceipt,
            {I(a.GstAcct), D(t_.BusinessDate), T(GetClockText()), T(t_.Clerk), T(net), T(letter),
             I(t_.TargetAcct), T(TrimRight(t_.TargetRoom)), T(TrimRight(t_.TargetFolio)),
             I(receipt)},
            "receipt");
        One(kSourceFolio, {T(net), T(net), I(a.GstAcct), T(Trim(letter))}, "source folio");
    }

  private:
    Connection& c_;
    const MergeTarget& t_;
};

}  // namespace

NativeMergeRun NativeMerge(const BenchDb& db, const AccountSet& accounts, const Postings& postings,
                           const MergeTarget& target, double tickedDebit, double tickedCredit,
                           Prepare prepare, Shape shape) {
    if (shape == Shape::SetBased)
        return NativeSetMerge(db, accounts, postings, target, tickedDebit, tickedCredit, prepare);
    std::unique_ptr<Connection> conn = OpenNative(db, prepare);

    Writer w(*conn, target);
    // Parallel to postings and shared by the Batch calls. It makes the loop below end, as a batch
    // that returns true has marked at least one posting.
    std::vector<bool> moved(postings.Count(), false);
    const CpuMeter cpu(conn->ServerPid());
    const auto start = std::chrono::steady_clock::now();
    // As BeginTrans does on SQLite: the write lock from the start.
    conn->Exec(db.backend() == Backend::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
    for (const MergeAccount& a : accounts) {
        double movedDebit = 0, movedCredit = 0, d, c;
        while (w.Batch(a, postings, moved, d, c)) {
            movedDebit += d;
            movedCredit += c;
        }
        const double net = movedDebit - movedCredit;
        // Sums of doubles can leave a tiny residue: 0.1 + 0.2 - 0.3 is not quite 0. Anything up to
        // a hundredth of a cent counts as zero, and the source profile is then left untouched.
        if (std::fabs(net) > 0.0001)
            w.One(kSourceProfile,
                  {T(FormatAmount(net)), T(FormatAmount(net)), T(target.Clerk),
                   D(target.BusinessDate), T(GetClockText()), I(a.GstAcct)},
                  "source profile");
    }
    return FinishNative(*conn, target, tickedDebit, tickedCredit, cpu, start, w.statements);
}

NativeMergeRun FinishNative(Connection& conn, const MergeTarget& target, double tickedDebit,
                            double tickedCredit, const CpuMeter& cpu,
                            std::chrono::steady_clock::time_point start, long statements) {
    Writer w(conn, target);
    // The mirror image of the source: ticked debits of 120 and credits of 20 add 120 to debit, 20
    // to credit and 100 to the balance. It runs even for zero totals, so a missing target folio
    // row throws in that case too.
    w.One(kTargetFolio,
          {T(FormatAmount(tickedCredit)), T(FormatAmount(tickedDebit)),
           T(FormatAmount(tickedDebit - tickedCredit)), I(target.TargetAcct),
           T(Trim(kv::merge::TargetFolioCode(target.TargetFolio)))},
          "target folio");
    // Tests both totals and not their difference: 50 against 50 leaves the balance as it is but
    // still changes debit and credit.
    if (tickedDebit != 0 || tickedCredit != 0)
        w.One(kTargetProfile,
              {T(FormatAmount(tickedCredit)), T(FormatAmount(tickedDebit)),
               T(FormatAmount(tickedDebit - tickedCredit)), T(target.Clerk), D(target.BusinessDate),
               T(GetClockText()), I(target.TargetAcct)},
              "target profile");
    conn.Exec("COMMIT");
    NativeMergeRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = cpu.Elapsed();
    // This Writer has counted only the target's statements. One account with a single batch of
    // three postings makes 1 + 6 + 3, and 11 with its profile; two target updates and the 2 here
    // give 15.
    run.statements = statements + w.statements + 2;  // and BEGIN and COMMIT
    return run;
}

}  // namespace kvbench
