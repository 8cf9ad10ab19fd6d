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

#include "dialogs/MergeText.h"
#include "module/public.h"
#include "platform/text/Amount.h"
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

// The set-based statements (shapes by number of rows, as the merge's own): a batch's postings
// locked and read in one SELECT, rewritten in one UPDATE that repeats the re-check, copied
// with one multi-row INSERT of the values read.
enum SetStatement { kLock = 1, kSetRewrite, kSetCopy };
constexpr std::size_t kMaxSetRows = 1000;  // as CRecordset::kMaxSetRows

// The columns a copy writes, as the posting holds them; what the copy changes is in CopyRow.
const char* const kCopyColumns[] = {
    "register",    "gstacct",      "grpacct",      "companyacct", "\"date\"",    "\"time\"",
    "transcode",   "subtrancode",  "room",         "refer",       "persons",     "meal",
    "folio",       "memodate",     "excode",       "exrate",      "discount",    "foreignamount",
    "amount",      "memoamount",   "\"comment\"",  "receiptno",   "receiptdate", "receipttime",
    "txfrgstacct", "txfrgrpacct",  "txfrcompacct", "txfrname",    "txfrroom",    "voiddate",
    "voidtime",    "voidclerk",    "settled",      "audit",       "\"ignore\"",  "clerk",
    "selected",    "settledclerk", "mark",         "isdeposit",   "history",     "txfrreceipt",
    "txfrposacct"};
constexpr std::size_t kCopyCount = std::size(kCopyColumns);
// The re-checked columns, by their place in kCopyColumns.
constexpr std::size_t kRecheck[] = {32, 6, 18, 0, 1, 2, 3, 12};

// shared: the re-checked columns compared once for every row (bit i: kRecheck[i]).
int ShapeId(SetStatement s, std::size_t rows, unsigned shared = 0) {
    return static_cast<int>((s * 256 + shared) * 100000 + rows);
}

std::string Marks(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
    return out;
}

std::string LockSql(Backend backend, std::size_t rows) {
    std::string sql = "SELECT serial";
    for (const char* c : kCopyColumns) sql += std::string(",") + c;
    sql += " FROM trans WHERE serial IN (" + Marks(rows) + ")";
    if (backend == Backend::PostgreSQL) sql += " FOR UPDATE";
    return sql;
}

// As the db layer writes it: a re-checked column that every row read alike (not NULL) is
// compared once, the others per row in the CASE.
std::string RewriteSql(std::size_t rows, unsigned shared) {
    std::string sql =
        "UPDATE trans SET settled = 2, receiptno = ?, receiptdate = ?, receipttime = ?, "
        "settledclerk = ? WHERE serial IN (" +
        Marks(rows) + ")";
    for (std::size_t k = 0; k < std::size(kRecheck); ++k)
        if (shared & (1u << k)) sql += std::string(" AND ") + kCopyColumns[kRecheck[k]] + "=?";
    if (shared + 1 == 1u << std::size(kRecheck)) return sql;
    sql += " AND CASE";
    for (std::size_t r = 0; r < rows; ++r) {
        sql += " WHEN serial=?";
        for (std::size_t k = 0; k < std::size(kRecheck); ++k)
            if (!(shared & (1u << k)))
                sql += std::string(" AND ") + kCopyColumns[kRecheck[k]] + "=?";
        sql += " THEN 1";
    }
    return sql + " ELSE 0 END=1";
}

std::string CopySql(std::size_t rows) {
    std::string sql = "INSERT INTO trans (";
    for (std::size_t i = 0; i < kCopyCount; ++i)
        sql += (i ? "," : "") + std::string(kCopyColumns[i]);
    sql += ") VALUES ";
    const std::string row = "(" + Marks(kCopyCount) + ")";
    for (std::size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + row;
    return sql;
}

class Writer {
  public:
    Writer(Connection& c, const MergeTarget& t) : c_(c), t_(t) {}
    long statements = 0;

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
        for (std::size_t i = 0; i < postings.Count(); ++i) {
            const TransItem& p = postings[i];
            if (!p.Picked || moved[i] || p.Register != a.Register || p.GstAcct != a.GstAcct)
                continue;
            if (letter.empty()) {
                letter = TrimRight(p.Folio);
                Run(kAddReceipt, {D(t_.BusinessDate), T(GetClockText()), T(t_.Clerk), T(letter)},
                    &receipt);
                if (receipt <= 0) throw std::runtime_error("no receipt number");
            } else if (TrimRight(p.Folio) != letter) {
                continue;
            }
            (p.TransCode > kv::merge::kLastChargeCode ? c : d) += p.Amount;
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

    // The values of a copy: the posting's row as read, with what the copy changes.
    void CopyRow(const NativeRow& row, const TransItem& p, const MergeAccount& a,
                 const std::string& room, const std::string& name, long long receipt,
                 std::vector<Param>& out) {
        const std::size_t first = out.size();
        for (std::size_t i = 0; i < kCopyCount; ++i) out.push_back(Read(row[i + 1]));
        Param* v = &out[first];
        v[0] = I(t_.TargetRegister);
        v[1] = I(t_.TargetAcct);
        v[2] = I(-1);
        v[3] = I(-1);
        v[4] = D(t_.BusinessDate);
        v[9] = T(kv::merge::CopyDescription(p.Refer, room, name));
        v[12] = T(kv::merge::TargetFolioCode(t_.TargetFolio));
        v[20] = T(Trim(row[21] ? *row[21] : std::string()));
        v[24] = I(a.GstAcct);
        v[25] = I(-1);
        v[26] = I(-1);
        v[27] = T(Trim(CutBytes(name, kv::merge::kTxfrNameBytes)));
        v[28] = T(Trim(CutBytes(room, kv::merge::kTxfrRoomBytes)));
        v[33] = I(2);
        v[38] = I(3);
        v[41] = I(receipt);
    }

    // The same batch with the set-based statements.
    bool SetBatch(Backend backend, const MergeAccount& a, const Postings& postings,
                  std::vector<bool>& moved, double& d, double& c) {
        d = c = 0;
        std::string letter;
        std::vector<std::size_t> batch;
        for (std::size_t i = 0; i < postings.Count(); ++i) {
            const TransItem& p = postings[i];
            if (!p.Picked || moved[i] || p.Register != a.Register || p.GstAcct != a.GstAcct)
                continue;
            if (letter.empty())
                letter = TrimRight(p.Folio);
            else if (TrimRight(p.Folio) != letter)
                continue;
            (p.TransCode > kv::merge::kLastChargeCode ? c : d) += p.Amount;
            batch.push_back(i);
            moved[i] = true;
        }
        if (letter.empty()) return false;
        long long receipt = 0;
        Run(kAddReceipt, {D(t_.BusinessDate), T(GetClockText()), T(t_.Clerk), T(letter)}, &receipt);
        if (receipt <= 0) throw std::runtime_error("no receipt number");

        const std::string room = Trim(a.Room), name = Trim(a.GstName);
        std::vector<Param> copies;
        for (std::size_t first = 0; first < batch.size(); first += kMaxSetRows) {
            const std::size_t n = std::min(kMaxSetRows, batch.size() - first);
            std::vector<Param> keys;
            for (std::size_t k = 0; k < n; ++k)
                keys.push_back(I(postings[batch[first + k]].Serial));
            ++statements;
            const std::vector<NativeRow> rows =
                c_.Query(ShapeId(kLock, n), LockSql(backend, n).c_str(), keys);
            std::map<long long, const NativeRow*> bySerial;
            for (const NativeRow& row : rows) bySerial[std::atoll(row[0]->c_str())] = &row;
            if (bySerial.size() != n) throw std::runtime_error("a posting is gone");

            std::vector<Param> rewrite = {I(receipt), D(t_.BusinessDate), T(GetClockText()),
                                          T(t_.Clerk)};
            rewrite.insert(rewrite.end(), keys.begin(), keys.end());
            std::vector<const NativeRow*> read;
            for (std::size_t k = 0; k < n; ++k)
                read.push_back(bySerial.at(postings[batch[first + k]].Serial));
            unsigned shared = 0;
            for (std::size_t k = 0; k < std::size(kRecheck); ++k) {
                const std::optional<std::string>& v = (*read[0])[kRecheck[k] + 1];
                bool same = v.has_value();
                for (const NativeRow* row : read) same = same && (*row)[kRecheck[k] + 1] == v;
                if (same) {
                    shared |= 1u << k;
                    rewrite.push_back(Read(v));
                }
            }
            for (std::size_t k = 0; k < n; ++k) {
                const TransItem& p = postings[batch[first + k]];
                const NativeRow& row = *read[k];
                if (shared + 1 != 1u << std::size(kRecheck)) {
                    rewrite.push_back(I(p.Serial));
                    for (std::size_t c = 0; c < std::size(kRecheck); ++c)
                        if (!(shared & (1u << c))) rewrite.push_back(Read(row[kRecheck[c] + 1]));
                }
                CopyRow(row, p, a, room, name, receipt, copies);
            }
            ++statements;
            if (c_.Run(ShapeId(kSetRewrite, n, shared), RewriteSql(n, shared).c_str(), rewrite) !=
                static_cast<long>(n))
                throw std::runtime_error("not every posting was rewritten");
        }
        const std::size_t perStatement =
            std::min(kMaxSetRows, (backend == Backend::SQLite ? 32766 : 65535) / kCopyCount);
        for (std::size_t first = 0; first < batch.size(); first += perStatement) {
            const std::size_t n = std::min(perStatement, batch.size() - first);
            const std::vector<Param> part(copies.begin() + first * kCopyCount,
                                          copies.begin() + (first + n) * kCopyCount);
            ++statements;
            if (c_.Run(ShapeId(kSetCopy, n), CopySql(n).c_str(), part) != static_cast<long>(n))
                throw std::runtime_error("not every copy was added");
        }
        Close(a, letter, receipt, d, c);
        return true;
    }

  private:
    Connection& c_;
    const MergeTarget& t_;
};

}  // namespace

NativeMergeRun NativeMerge(const BenchDb& db, const AccountSet& accounts, const Postings& postings,
                           const MergeTarget& target, double tickedDebit, double tickedCredit,
                           Prepare prepare, Shape shape) {
    std::unique_ptr<Connection> conn = OpenNative(db, prepare);

    Writer w(*conn, target);
    std::vector<bool> moved(postings.Count(), false);
    const CpuMeter cpu(conn->ServerPid());
    const auto start = std::chrono::steady_clock::now();
    // As BeginTrans does on SQLite: the write lock from the start.
    conn->Exec(db.backend() == Backend::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");
    for (const MergeAccount& a : accounts) {
        double movedDebit = 0, movedCredit = 0, d, c;
        while (shape == Shape::PerRow ? w.Batch(a, postings, moved, d, c)
                                      : w.SetBatch(db.backend(), a, postings, moved, d, c)) {
            movedDebit += d;
            movedCredit += c;
        }
        const double net = movedDebit - movedCredit;
        if (std::fabs(net) > 0.0001)
            w.One(kSourceProfile,
                  {T(FormatAmount(net)), T(FormatAmount(net)), T(target.Clerk),
                   D(target.BusinessDate), T(GetClockText()), I(a.GstAcct)},
                  "source profile");
    }
    w.One(kTargetFolio,
          {T(FormatAmount(tickedCredit)), T(FormatAmount(tickedDebit)),
           T(FormatAmount(tickedDebit - tickedCredit)), I(target.TargetAcct),
           T(Trim(kv::merge::TargetFolioCode(target.TargetFolio)))},
          "target folio");
    if (tickedDebit != 0 || tickedCredit != 0)
        w.One(kTargetProfile,
              {T(FormatAmount(tickedCredit)), T(FormatAmount(tickedDebit)),
               T(FormatAmount(tickedDebit - tickedCredit)), T(target.Clerk), D(target.BusinessDate),
               T(GetClockText()), I(target.TargetAcct)},
              "target profile");
    conn->Exec("COMMIT");
    NativeMergeRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = cpu.Elapsed();
    run.statements = w.statements + 2;
    return run;
}

}  // namespace kvbench
