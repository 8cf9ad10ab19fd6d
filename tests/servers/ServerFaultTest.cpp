// The hotel's server as its IT runs it, from outside the module's process, each test on servers
// of its own: the server ends the module's sessions and takes new ones at once; a fast restart;
// a failover to a synchronous standby (pg_ctl promote) with the merge dialog open, in the middle
// of a merge, during its COMMIT, and right after it succeeded; pgbouncer in transaction and in
// session mode with other clients on the same pool. After each fault the first merge and the
// first reversal succeed, and the books on the server that now serves agree with what the
// cashier was told. Each test prints one line for ./run test's table of these scenarios:
//   [servers] SCENARIO | OUTCOME | books: CHECKS
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <thread>
#include <tuple>

#include "combine/CombineReversal.h"
#include "module/Export.h"
#include "platform/db/Recordset.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/module/Capture.h"
#include "tests/module/Env.h"
#include "tests/reliability/Bank.h"
#include "tests/support/PgCluster.h"

namespace {

using namespace std::chrono_literals;
using kv::text::Format;
using kv::text::Utf8FromGbk;
using kvrel::MergeRecord;
using kvrel::Workstation;

// The servers of one test and the hotel on them: the primary, and a synchronous standby when the
// test fails over. The module names both (Servername=h1,h2), the primary first.
//
// Under ./run test --ha (KOLVISAR_HA set) the failover scenarios run against Debian's
// pg_auto_failover instead (a monitor and two nodes, `pg_autoctl perform failover`); the ones that
// need a server's own parts (its WAL receiver, a restart) are left to the plain servers.
class ServerFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Shortened bounds: the outcome check looks for about 15 s (pg_auto_failover's failover
        // takes longer: there it keeps its 90 s), the idle check is left at its few seconds (the
        // faults here come right after the last statement), locks 2 s.
        if (!Ha()) env_.Set("KOLVISAR_OUTCOME_CHECK_MS", "15000");
        env_.Set("KOLVISAR_LOCK_WAIT_MS", "2000");
        if (!Ha()) {
            primary_ = std::make_unique<kvtest::PgCluster>();
            primary_->Start();
        }
    }
    static bool Ha() {
        const char* v = std::getenv("KOLVISAR_HA");
        return v && *v && std::string(v) != "0";
    }

    // The hotel on the primary (after the standby, if any, was made: it streams from then on).
    void Hotel(bool withStandby) {
        std::vector<kvtest::PgServer> servers;
        if (Ha()) {
            ha_ = std::make_unique<kvtest::PgAutoFailover>();
            servers = ha_->Nodes();
        } else {
            if (withStandby) standby_ = kvtest::PgCluster::StandbyOf(*primary_, true);
            servers.push_back(primary_->Server());
            if (standby_) servers.push_back(standby_->Server());
            serving_ = primary_.get();
        }
        first_ = servers.front();
        db_ = std::make_unique<kvtest::TestDatabase>(first_);
        {
            CDatabase setup;
            setup.OpenEx(db_->ConnectString());
            plan_ = kvrel::SeedBank(setup, {.guests = 4, .postingsPerGuest = 8}, 2323);
        }
        opening_ = kvrel::Ledger::Read(*Native());
        connect_ = kvtest::PsqlOdbcConnectString(servers, db_->Name());
    }

    // The server that takes writes now.
    kvtest::PgServer Serving() const { return ha_ ? ha_->Primary() : serving_->Server(); }
    // Native access to the hotel on the server that serves now.
    std::unique_ptr<kvtest::NativeDb> Native() {
        return kvtest::OpenNativePostgres(Serving(), db_->Name());
    }

    // A workstation with a merge ready: some rows of two rooms towards the company target.
    std::unique_ptr<Workstation> Ready(Workstation* reuse, const std::string& clerk) {
        std::unique_ptr<Workstation> made;
        Workstation* ws = reuse;
        if (!ws) {
            made = std::make_unique<Workstation>(connect_);
            ws = made.get();
        }
        const kvrel::BankTarget& t = Company();
        for (int attempt = 0; attempt < 20; ++attempt) {
            const std::string rooms = plan_.rooms[rng_() % plan_.rooms.size()] + "," +
                                      plan_.rooms[rng_() % plan_.rooms.size()];
            if (ws->Load(kvrel::HostFor(t, t.folios[0], clerk), rooms, kvrel::TickSome(rng_)))
                return made;
        }
        ADD_FAILURE() << "nothing to tick";
        return made;
    }
    const kvrel::BankTarget& Company() const {
        for (const kvrel::BankTarget& t : plan_.targets)
            if (t.kind == 2) return t;
        return plan_.targets.front();
    }

    // The merge, recorded for the books with what the database holds of it.
    MergeRecord Merge(Workstation& ws) { return Record(ws.Merge()); }
    MergeRecord Record(MergeRecord m) {
        const bool there = InTheDatabase(m.clerk);
        // Never success over books without the merge, nor a failure over books with it; an
        // unknown outcome says which receipts to look for.
        if (Utf8FromGbk(m.reason).find("结果未知") == std::string::npos) {
            EXPECT_EQ(m.ok, there) << m.error;
        }
        merges_.push_back(m);
        merges_.back().ok = there;
        return m;
    }
    bool InTheDatabase(const std::string& clerk) {
        return Native()->Scalar("SELECT COUNT(*) FROM receipt WHERE clerk = '" + clerk + "'") !=
               "0";
    }

    // Reverses every receipt of the merge by `clerk`; the first failure's line, or "".
    std::string ReverseAll(Workstation& ws, const std::string& clerk) {
        std::vector<int32_t> receipts;
        for (const kvtest::Row& r : Native()->Query("SELECT invoice FROM receipt WHERE clerk = '" +
                                                    clerk + "' ORDER BY invoice"))
            receipts.push_back(std::stoi(*r[0]));
        if (receipts.empty()) return "no receipt of " + clerk;
        ReversalStamp stamp{"R" + clerk, CTime(2024, 3, 15), kv::text::Gbk("服务器测试")};
        for (int32_t n : receipts) {
            CombineReversal reversal(ws.update(), stamp);
            if (!reversal.Execute(n))
                return Format("receipt %d: ", n) + Utf8FromGbk(reversal.LastError());
        }
        reversed_.push_back(clerk);
        return "";
    }

    // The books on the server that serves now: every balance as the opening plus the merges in
    // the database (less the reversed ones), and every row the merges wrote. Returns the number
    // of checks.
    int ExpectTheBooks() {
        kvrel::Ledger expected = opening_;
        std::vector<MergeRecord> standing;
        for (const MergeRecord& m : merges_) {
            if (!m.ok) continue;
            if (std::find(reversed_.begin(), reversed_.end(), m.clerk) != reversed_.end()) continue;
            EXPECT_EQ(expected.Expect(m), "") << m.clerk;
            standing.push_back(m);
        }
        auto native = Native();
        for (const std::string& d : expected.Differences(kvrel::Ledger::Read(*native)))
            ADD_FAILURE() << d;
        int checks = 0;
        if (reversed_.empty()) {
            kvrel::BookCheck books;
            kvrel::CheckBooks(*native, merges_, plan_.seededPostings, books);
            EXPECT_TRUE(books.violations.empty()) << books.violations.front();
            checks = books.checks;
        }
        return checks + static_cast<int>(opening_.folios.size() + opening_.guests.size() +
                                         opening_.groups.size() + opening_.companies.size());
    }

    void Report(const std::string& scenario, const std::string& outcome) {
        const int checks = ExpectTheBooks();
        std::printf("[servers] %s | %s | books: %d checks%s\n", scenario.c_str(), outcome.c_str(),
                    checks, HasFailure() ? ", FAILED" : "");
    }

    // Runs `fault` on a thread of its own once `ready` holds (polled), while the test's thread
    // is inside the merge.
    class Meanwhile {
      public:
        Meanwhile(std::function<bool()> ready, std::function<void()> fault)
            : thread_([this, ready = std::move(ready), fault = std::move(fault)] {
                  const auto until = std::chrono::steady_clock::now() + 30s;
                  while (!ready()) {
                      if (std::chrono::steady_clock::now() > until) {
                          error_ = "the moment of the fault never came";
                          return;
                      }
                      std::this_thread::sleep_for(20ms);
                  }
                  try {
                      fault();
                  } catch (const std::exception& e) {
                      error_ = e.what();
                  }
              }) {}
        ~Meanwhile() { Join(); }
        void Join() {
            if (thread_.joinable()) thread_.join();
        }
        const std::string& Error() const { return error_; }

      private:
        std::string error_;
        std::thread thread_;
    };

    // Whether a session of the hotel on `server` waits: `condition` on pg_stat_activity.
    bool SessionWaits(const kvtest::PgServer& server, const std::string& condition) {
        try {
            return kvtest::OpenNativePostgres(server, "postgres")
                       ->Scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '" +
                                db_->Name() + "' AND " + condition) != "0";
        } catch (const std::exception&) {
            return false;
        }
    }

    // The primary goes (immediate: no checkpoint, as a crash) and the standby takes over; with
    // pg_auto_failover, its monitor fails over (the old primary becomes the secondary).
    void FailOver() {
        if (ha_) {
            ha_->PerformFailover();
            return;
        }
        primary_->Stop("immediate");
        standby_->Promote();
        serving_ = standby_.get();
    }

    kvtest::ScopedEnv env_;
    std::unique_ptr<kvtest::PgCluster> primary_, standby_;
    std::unique_ptr<kvtest::PgAutoFailover> ha_;
    kvtest::PgServer first_;  // the primary at the start
    kvtest::PgCluster* serving_ = nullptr;
    std::unique_ptr<kvtest::TestDatabase> db_;
    kvrel::BankPlan plan_;
    kvrel::Ledger opening_;
    std::string connect_;
    std::mt19937 rng_{2323};
    std::vector<MergeRecord> merges_;
    std::vector<std::string> reversed_;
};

// The server ends the module's sessions (pg_terminate_backend) and takes new ones at once, or
// restarts (fast): the first merge afterwards, and the first reversal after the next such
// fault, succeed on connections opened again, without a failure first.
TEST_F(ServerFaults, AfterTheSessionsEndedOrTheServerRestartedTheFirstMergeAndReversalSucceed) {
    if (Ha()) GTEST_SKIP() << "the plain server's scenario (no failover)";
    Hotel(false);
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        {"sessions ended", [&] { EXPECT_GT(primary_->TerminateSessions(db_->Name()), 0); }},
        {"fast restart", [&] { primary_->Restart("fast"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clerk = Format("T%zu", merges_.size());
        auto ws = Ready(nullptr, clerk);
        c.fault();
        const MergeRecord m = Merge(*ws);
        EXPECT_TRUE(m.ok) << m.error;
        c.fault();
        EXPECT_EQ(ReverseAll(*ws, clerk), "");
        // And a merge after the reversal, on the same workstation.
        Ready(ws.get(), clerk + "b");
        c.fault();
        EXPECT_TRUE(Merge(*ws).ok);
        Report(std::string(c.name) + ": first merge, reversal, merge",
               m.ok ? "合帐成功!, 撤销成功, 合帐成功!" : "合帐失败!");
    }
}

// A failover while the merge dialog is open (its lists loaded): the first merge goes through on
// the new primary, and so does the first reversal.
TEST_F(ServerFaults, AFailoverWithTheDialogOpenCostsNoFailure) {
    Hotel(true);
    auto ws = Ready(nullptr, "D1");
    FailOver();
    const MergeRecord m = Merge(*ws);
    EXPECT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(InTheDatabase("D1"));
    EXPECT_EQ(ReverseAll(*ws, "D1"), "");
    Report("failover, dialog open",
           m.ok ? "合帐成功! on the new primary, reversal too" : "合帐失败!");
}

// A failover in the middle of a merge (it waits for a row another workstation holds): the
// merge fails whole, nothing of it is on the new primary, and the next merge succeeds.
TEST_F(ServerFaults, AFailoverInTheMiddleOfAMergeFailsItWhole) {
    Hotel(true);
    env_.Set("KOLVISAR_LOCK_WAIT_MS", "20000");
    auto ws = Ready(nullptr, "M1");
    // Another workstation holds the target's folio: the merge waits there, its batches written.
    auto holder = kvtest::OpenNativePostgres(first_, db_->Name());
    holder->Exec("BEGIN; SELECT * FROM folio WHERE compacct = " + std::to_string(Company().acct) +
                 " FOR UPDATE");
    MergeRecord m;
    {
        Meanwhile failover([&] { return SessionWaits(first_, "wait_event_type = 'Lock'"); },
                           [&] {
                               FailOver();  // the holder's session goes with the server
                               holder.reset();
                           });
        m = ws->Merge();
        failover.Join();
        ASSERT_EQ(failover.Error(), "");
    }
    m = Record(m);
    EXPECT_FALSE(m.ok);
    EXPECT_FALSE(InTheDatabase("M1"));
    EXPECT_NE(Utf8FromGbk(m.reason).find("连接"), std::string::npos) << Utf8FromGbk(m.reason);
    Ready(ws.get(), "M2");
    const MergeRecord next = Merge(*ws);
    EXPECT_TRUE(next.ok) << next.error;
    Report("failover, mid-merge", "合帐失败! (" + Utf8FromGbk(m.reason) + "), next 合帐成功!");
}

// A failover during the COMMIT: the standby's WAL receiver is stopped (SIGSTOP), so the commit
// waits for its reply; the primary is stopped (immediate) and comes back as a read-only standby,
// the WAL receiver is ended before it read the commit, and the standby is promoted. The commit
// exists only on the old primary: the merge must answer "合帐失败!" after looking on the new
// primary, never on the old one, and the books there are unchanged.
TEST_F(ServerFaults, AFailoverDuringTheCommitIsAnsweredFromTheNewPrimary) {
    if (Ha()) GTEST_SKIP() << "holds the standby's WAL receiver: the plain servers' scenario";
    Hotel(true);
    auto ws = Ready(nullptr, "C1");
    // What the progress window would show while the outcome is looked for.
    struct Notes : kv::dialogs::WorkProgress {
        bool Step(std::size_t, std::size_t, const std::string&) override { return true; }
        void Note(const std::string& text) override {
            const std::string utf8 = Utf8FromGbk(text);
            if (seen.empty() || seen.back() != utf8) seen.push_back(utf8);
        }
        std::vector<std::string> seen;
    } notes;
    const int receiver = standby_->WalReceiverPid();
    ASSERT_GT(receiver, 0);
    ASSERT_EQ(kill(receiver, SIGSTOP), 0);
    MergeRecord m;
    std::chrono::steady_clock::duration took{};
    {
        Meanwhile failover([&] { return SessionWaits(first_, "wait_event = 'SyncRep'"); },
                           [&] {
                               primary_->Stop("immediate");
                               // The standby streams from nowhere from now on: the old
                               // primary, back as a standby, would otherwise hand it the
                               // commit as a cascading upstream.
                               const auto standby = standby_->Native();
                               standby->Exec("ALTER SYSTEM SET primary_conninfo = ''");
                               standby->Exec("SELECT pg_reload_conf()");
                               kill(receiver, SIGKILL);  // what it had not read is gone with it
                               primary_->StartAsStandbyOf(*standby_);
                               // A while with both servers read-only, as a failover takes:
                               // the merge's reconnects meet them there.
                               for (int i = 0; i < 200; ++i) {
                                   try {
                                       standby_->Native();
                                       break;
                                   } catch (const std::exception&) {
                                       std::this_thread::sleep_for(20ms);
                                   }
                               }
                               std::this_thread::sleep_for(1500ms);
                               standby_->Promote();
                               serving_ = standby_.get();
                           });
        const auto start = std::chrono::steady_clock::now();
        m = ws->Merge(&notes);
        took = std::chrono::steady_clock::now() - start;
        failover.Join();
        ASSERT_EQ(failover.Error(), "");
    }
    m = Record(m);
    EXPECT_FALSE(m.ok) << m.error;
    EXPECT_EQ(Utf8FromGbk(m.reason).find("结果未知"), std::string::npos) << Utf8FromGbk(m.reason);
    EXPECT_FALSE(InTheDatabase("C1"));
    // The commit is there on the old primary, which the module did not go back to.
    EXPECT_NE(
        primary_->Native(db_->Name())->Scalar("SELECT COUNT(*) FROM receipt WHERE clerk = 'C1'"),
        "0");
    EXPECT_LT(took, 20s);
    // The cashier is told that the outcome is being confirmed, and why it takes a while.
    ASSERT_FALSE(notes.seen.empty());
    EXPECT_EQ(notes.seen.front(), "正在确认合帐结果…");
    EXPECT_NE(
        std::find(notes.seen.begin(), notes.seen.end(), "正在确认合帐结果…\n数据库正在切换服务器"),
        notes.seen.end())
        << ::testing::PrintToString(notes.seen);
    Ready(ws.get(), "C2");
    EXPECT_TRUE(Merge(*ws).ok);
    Report("failover, during COMMIT (sync reply held)",
           "合帐失败! (" + Utf8FromGbk(m.reason) + "), next 合帐成功!");
}

// A failover right after "合帐成功!": with a synchronous standby the merge is on the new primary,
// and the first merge and reversal there succeed.
// A data source written as README's worked example (Servername listing both servers, their
// ports in pqopt) reaches the server that takes writes, whichever is named first, and after a
// failover the new primary, never the standby.
TEST_F(ServerFaults, ADataSourceNamingBothServersReachesTheOneThatTakesWrites) {
    if (Ha()) GTEST_SKIP() << "the plain servers' data source";
    Hotel(true);
    kvtest::TempDir dir;
    const kvtest::PgServer& p = primary_->Server();
    const kvtest::PgServer& s = standby_->Server();
    std::string ini;
    for (const auto& [name, first, second] :
         {std::tuple{"primaryfirst", p, s}, std::tuple{"standbyfirst", s, p}})
        ini += std::string("[") + name + "]\nDriver = " + KOLVISAR_PG_ODBC_DRIVER +
               "\nServername = " + first.host + "," + second.host + "\npqopt = port=" + first.port +
               "," + second.port + "\nDatabase = " + db_->Name() + "\nUsername = " + p.user +
               "\nPassword = " + p.password + "\nProtocol = 7.4-1\nCommLog = 0\n";
    kvtest::WriteFile(dir / "odbc.ini", ini, 0600);
    env_.Set("ODBCINI", dir / "odbc.ini");
    const auto portOf = [](const char* dsn) {
        CDatabase c;
        c.OpenEx(std::string("DSN=") + dsn + ";");
        CRecordset rs(&c);
        rs.Open(CRecordset::snapshot, "SELECT inet_server_port() AS v");
        std::string v;
        rs.GetFieldValue("v", v);
        return v;
    };
    EXPECT_EQ(portOf("primaryfirst"), p.port);
    EXPECT_EQ(portOf("standbyfirst"), p.port);
    FailOver();
    EXPECT_EQ(portOf("primaryfirst"), s.port);
    EXPECT_EQ(portOf("standbyfirst"), s.port);
    std::printf(
        "[servers] a data source naming both servers (pqopt ports) | the primary, then "
        "the new primary, whichever is named first | books: untouched\n");
}

TEST_F(ServerFaults, AMergeAcknowledgedBeforeAFailoverIsOnTheNewPrimary) {
    Hotel(true);
    auto ws = Ready(nullptr, "A1");
    const MergeRecord m = Merge(*ws);
    ASSERT_TRUE(m.ok) << m.error;
    FailOver();
    EXPECT_TRUE(InTheDatabase("A1"));
    Ready(ws.get(), "A2");
    const MergeRecord next = Merge(*ws);
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(ReverseAll(*ws, "A2"), "");
    Report("failover, right after 合帐成功!", "merge on the new primary; next merge, reversal ok");
}

}  // namespace

namespace {

// pgbouncer between the module and its server, with other clients ("neighbours") on the same
// pool taking server connections between the module's transactions: each neighbour, on every
// transaction it runs, reads what its server connection has been left with.
class PoolerFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.Set("KOLVISAR_LOCK_WAIT_MS", "1500");
        server_.Start();
        db_ = std::make_unique<kvtest::TestDatabase>(server_.Server());
        CDatabase setup;
        setup.OpenEx(db_->ConnectString());
        plan_ = kvrel::SeedBank(setup, {.guests = 4, .postingsPerGuest = 8}, 4242);
        opening_ = kvrel::Ledger::Read(db_->Native());
    }

    // Neighbours on the pool until the object goes; what they saw that is not the server's own.
    class Neighbours {
      public:
        Neighbours(const kvtest::PgServer& pool, const std::string& dbname, int count) {
            for (int i = 0; i < count; ++i)
                threads_.emplace_back([this, pool, dbname] {
                    // A plain libpq client that sets nothing of its own.
                    PGconn* c = PQconnectdb(pool.LibpqConnInfo(dbname).c_str());
                    if (PQstatus(c) != CONNECTION_OK)
                        Saw(std::string("neighbour: ") + PQerrorMessage(c));
                    while (PQstatus(c) == CONNECTION_OK && !stop_) {
                        // One transaction at a time, as another program of the hotel runs.
                        PGresult* r =
                            PQexec(c,
                                   "SELECT current_setting('lock_timeout') || ' ' || "
                                   "current_setting('statement_timeout') || ' ' || "
                                   "current_setting('search_path') || ' ' || "
                                   "(SELECT count(*) FROM pg_prepared_statements) || ' ' || "
                                   "current_setting('client_encoding'), pg_sleep(0.01)");
                        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                            ++transactions_;
                            if (std::string(PQgetvalue(r, 0, 0)) != kPristine)
                                Saw(PQgetvalue(r, 0, 0));
                        } else {
                            Saw(std::string("neighbour: ") + PQresultErrorMessage(r));
                        }
                        PQclear(r);
                    }
                    PQfinish(c);
                });
        }
        ~Neighbours() { Stop(); }
        void Stop() {
            stop_ = true;
            for (std::thread& t : threads_)
                if (t.joinable()) t.join();
        }
        std::vector<std::string> Seen() {
            std::lock_guard<std::mutex> lock(mutex_);
            return seen_;
        }
        int Transactions() const { return transactions_; }
        // What a server connection holds that no client has changed (the database's UTF8).
        static constexpr const char* kPristine = "0 0 \"$user\", public 0 UTF8";

      private:
        void Saw(const std::string& what) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::find(seen_.begin(), seen_.end(), what) == seen_.end()) seen_.push_back(what);
        }
        std::atomic<bool> stop_{false};
        std::atomic<int> transactions_{0};
        std::mutex mutex_;
        std::vector<std::string> seen_;
        std::vector<std::thread> threads_;
    };

    // The connection string through the pool, as the settings make it for `pooled`.
    std::string Through(const kvtest::PgBouncer& pool, bool transactionMode) {
        return kvtest::PsqlOdbcConnectString({pool.Server()}, db_->Name()) +
               (transactionMode ? "UseServerSidePrepare=0;" : "");
    }

    const kvrel::BankTarget& Company() const {
        for (const kvrel::BankTarget& t : plan_.targets)
            if (t.kind == 2) return t;
        return plan_.targets.front();
    }

    // Merges, a reversal, reloads and the lock limit through the pool; returns the scenario's
    // outcome text.
    std::string Work(const std::string& connect, const std::string& tag) {
        Workstation ws(connect);
        std::mt19937 rng(99);
        const kvrel::BankTarget& t = Company();
        std::vector<MergeRecord> merges;
        const auto load = [&](const std::string& clerk) {
            for (int attempt = 0; attempt < 20; ++attempt)
                if (ws.Load(kvrel::HostFor(t, t.folios[0], clerk),
                            plan_.rooms[rng() % plan_.rooms.size()] + "," +
                                plan_.rooms[rng() % plan_.rooms.size()],
                            kvrel::TickSome(rng)))
                    return true;
            return false;
        };
        for (int i = 0; i < 3; ++i) {
            const std::string clerk = Format("%s%d", tag.c_str(), i);
            EXPECT_TRUE(load(clerk));
            MergeRecord m = ws.Merge();
            EXPECT_TRUE(m.ok) << m.error;
            merges.push_back(m);
        }
        // The lock limit holds for a transaction on whatever server connection it gets: another
        // workstation (directly on the server) holds the target's folio.
        {
            auto holder = server_.Native(db_->Name());
            holder->Exec("BEGIN; SELECT * FROM folio WHERE compacct = " + std::to_string(t.acct) +
                         " FOR UPDATE");
            EXPECT_TRUE(load(tag + "L"));
            const auto start = std::chrono::steady_clock::now();
            MergeRecord held = ws.Merge();
            EXPECT_FALSE(held.ok);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
            EXPECT_EQ(Utf8FromGbk(held.reason), "其他工作站正在使用这些帐户，请稍后再试")
                << held.error;
            holder->Exec("ROLLBACK");
        }
        // A reversal of the first merge's receipts, and a reload after it.
        int reversals = 0;
        for (const kvtest::Row& r :
             db_->Query("SELECT invoice FROM receipt WHERE clerk = '" + tag + "0'")) {
            ReversalStamp stamp{"R", CTime(2024, 3, 15), kv::text::Gbk("池测试")};
            CombineReversal reversal(ws.update(), stamp);
            EXPECT_TRUE(reversal.Execute(std::stoi(*r[0]))) << Utf8FromGbk(reversal.LastError());
            ++reversals;
        }
        EXPECT_GT(reversals, 0);
        EXPECT_TRUE(load(tag + "9"));
        // The books: the opening plus the merges that stand (the first one reversed).
        kvrel::Ledger expected = opening_;
        for (std::size_t i = 1; i < merges.size(); ++i) EXPECT_EQ(expected.Expect(merges[i]), "");
        for (const std::string& d : expected.Differences(kvrel::Ledger::Read(db_->Native())))
            ADD_FAILURE() << d;
        opening_ = kvrel::Ledger::Read(db_->Native());
        checks_ += static_cast<int>(expected.folios.size());
        return Format("3 merges, %d reversal%s, reloads ok; lock limit: 其他工作站正在使用这些帐户",
                      reversals, reversals == 1 ? "" : "s");
    }

    kvtest::ScopedEnv env_;
    kvtest::TempDir settings_;
    kvtest::PgCluster server_;
    std::unique_ptr<kvtest::TestDatabase> db_;
    kvrel::BankPlan plan_;
    kvrel::Ledger opening_;
    int checks_ = 0;
};

// Transaction mode: each transaction may get another server connection, which the neighbours
// use in between. Nothing the module relies on is in the session (names qualified, limits set
// per transaction, no named server-side plans), and a neighbour never sees a setting of the
// module.
TEST_F(PoolerFaults, TransactionModeWithNeighbours) {
    kvtest::PgBouncer pool(server_.Server(), "transaction", 2);
    Neighbours neighbours(pool.Server(), db_->Name(), 2);
    const std::string outcome = Work(Through(pool, true), "P");
    neighbours.Stop();
    EXPECT_GT(neighbours.Transactions(), 10);
    EXPECT_EQ(neighbours.Seen(), std::vector<std::string>());
    std::printf(
        "[servers] pgbouncer transaction mode, pool 2, 2 neighbours | %s; neighbours saw "
        "no setting of the module in %d transactions | books: %d checks%s\n",
        outcome.c_str(), neighbours.Transactions(), checks_, HasFailure() ? ", FAILED" : "");
}

// Session mode: a workstation holds two server connections for as long as it is open (UpdateDb
// and QueryDb), so the pool must allow two for each workstation; the neighbours get what is left.
// With a pool of one the second connection waits, and pgbouncer refuses it after its
// query_wait_timeout (here 5 s), saying so.
TEST_F(PoolerFaults, SessionModeWithNeighboursAndAPoolTooSmall) {
    {
        kvtest::PgBouncer pool(server_.Server(), "session", 3);
        Neighbours neighbours(pool.Server(), db_->Name(), 1);
        const std::string outcome = Work(Through(pool, false), "S");
        neighbours.Stop();
        EXPECT_GT(neighbours.Transactions(), 10);
        EXPECT_EQ(neighbours.Seen(), std::vector<std::string>());
        std::printf(
            "[servers] pgbouncer session mode, pool 3, 1 neighbour | %s | books: %d "
            "checks%s\n",
            outcome.c_str(), checks_, HasFailure() ? ", FAILED" : "");
    }
    kvtest::PgBouncer small(server_.Server(), "session", 1);
    const auto start = std::chrono::steady_clock::now();
    std::string refused;
    try {
        Workstation ws(Through(small, false));
    } catch (const CDBException& e) {
        refused = e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE(refused.find("query_wait_timeout"), std::string::npos) << refused;
    EXPECT_LT(waited, 15s);
    // The export says what the pool must allow, and opens no dialog.
    env_.CleanSettings(settings_ / "config").Set("KOLVISAR_CONNECT", Through(small, false));
    kvtest::CapturedOutput output;
    bool ran = false;
    kv::module::ExportArguments args;
    args.targetAcct = Company().acct;
    kv::module::RunExport(args, [&] { ran = true; });
    const std::string said = output.Text();
    EXPECT_FALSE(ran);
    EXPECT_NE(said.find("a workstation holds two server connections"), std::string::npos) << said;
    std::printf(
        "[servers] pgbouncer session mode, pool 1 | the second connection refused after "
        "%.1f s: query_wait_timeout | books: untouched\n",
        std::chrono::duration<double>(waited).count());
}

}  // namespace
