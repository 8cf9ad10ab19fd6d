#include "bench/NativeMerge.h"

#include <libpq-fe.h>
#include <sqlite3.h>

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

struct Param {
    enum Kind { Int, Text, Timestamp } kind;
    long long integer = 0;
    std::string text;
};
Param I(long long v) {
    return {Param::Int, v, {}};
}
Param T(std::string v) {
    return {Param::Text, 0, std::move(v)};
}
Param D(const CTime& t) {
    return {Param::Timestamp, 0, t.Format("%Y-%m-%d %H:%M:%S")};
}

// One connection of the client library, with statements identified by the caller's number.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual void Exec(const char* sql) = 0;
    virtual int ServerPid() const { return 0; }
    // Runs statement id (its text is the same at every call); returns the rows it changed.
    // key: receives the first column of the first row returned (RETURNING).
    virtual long Run(int id, const char* sql, const std::vector<Param>& params,
                     long long* key = nullptr) = 0;
};

class Sqlite : public Connection {
  public:
    Sqlite(const std::string& path, Prepare prepare) : prepare_(prepare) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite open " + path + ": " + sqlite3_errmsg(db_));
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Sqlite() override {
        for (auto& [id, st] : statements_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    void Exec(const char* sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error("sqlite: " + msg + " in: " + sql);
        }
    }
    long Run(int id, const char* sql, const std::vector<Param>& params, long long* key) override {
        sqlite3_stmt*& st = statements_[id];
        if (!st && sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) Fail(sql);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int n = static_cast<int>(i + 1);
            const Param& p = params[i];
            const int rc = p.kind == Param::Int
                               ? sqlite3_bind_int64(st, n, p.integer)
                               : sqlite3_bind_text(st, n, p.text.data(),
                                                   static_cast<int>(p.text.size()), SQLITE_STATIC);
            if (rc != SQLITE_OK) Fail(sql);
        }
        int rc;
        bool first = true;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (key && first) *key = sqlite3_column_int64(st, 0);
            first = false;
        }
        if (rc != SQLITE_DONE) Fail(sql);
        const long changed = sqlite3_changes(db_);
        if (prepare_ == Prepare::EveryExecution) {
            sqlite3_finalize(st);
            st = nullptr;
        } else {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        return changed;
    }

  private:
    [[noreturn]] void Fail(const char* sql) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_) + " in: " + sql);
    }
    sqlite3* db_ = nullptr;
    Prepare prepare_;
    std::map<int, sqlite3_stmt*> statements_;
};

class Postgres : public Connection {
  public:
    explicit Postgres(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(std::string("postgresql connect: ") + PQerrorMessage(conn_));
        PQsetClientEncoding(conn_, "GBK");
        Exec("SET search_path TO dbo, public");
    }
    ~Postgres() override { PQfinish(conn_); }
    int ServerPid() const override { return PQbackendPID(conn_); }
    void Exec(const char* sql) override {
        Result res(PQexec(conn_, sql));
        Check(res.get(), sql);
    }
    long Run(int id, const char* sql, const std::vector<Param>& params, long long* key) override {
        const std::string name = kv::text::Format("s%d", id);
        if (!prepared_.count(id)) {
            // Parameter types as the layer's bound parameters give them: integers, texts the
            // server resolves from their use, timestamps.
            std::vector<Oid> types;
            for (const Param& p : params)
                types.push_back(p.kind == Param::Int ? 20 : p.kind == Param::Timestamp ? 1114 : 0);
            const std::string text = Numbered(sql);
            Result res(PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(types.size()),
                                 types.data()));
            Check(res.get(), sql);
            prepared_.insert(id);
        }
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const Param& p : params)
            texts.push_back(p.kind == Param::Int ? std::to_string(p.integer) : p.text);
        std::vector<const char*> values;
        for (const std::string& t : texts) values.push_back(t.c_str());
        Result res(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0));
        Check(res.get(), sql);
        if (key && PQntuples(res.get()) > 0) *key = std::atoll(PQgetvalue(res.get(), 0, 0));
        return std::atol(PQcmdTuples(res.get()));
    }

  private:
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, Clear>;

    // "?" markers as $1, $2, ...
    static std::string Numbered(const char* sql) {
        std::string out;
        int n = 0;
        for (const char* p = sql; *p; ++p) {
            if (*p == '?')
                out += kv::text::Format("$%d", ++n);
            else
                out += *p;
        }
        return out;
    }
    void Check(PGresult* res, const char* sql) {
        const auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("postgresql: ") + PQresultErrorMessage(res) +
                                     " in: " + sql);
    }
    PGconn* conn_;
    std::set<int> prepared_;
};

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
        return true;
    }

  private:
    Connection& c_;
    const MergeTarget& t_;
};

}  // namespace

NativeMergeRun NativeMerge(const BenchDb& db, const AccountSet& accounts, const Postings& postings,
                           const MergeTarget& target, double tickedDebit, double tickedCredit,
                           Prepare prepare) {
    std::unique_ptr<Connection> conn;
    if (db.backend() == Backend::SQLite)
        conn = std::make_unique<Sqlite>(db.NativeTarget(), prepare);
    else
        conn = std::make_unique<Postgres>(db.NativeTarget());

    Writer w(*conn, target);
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
