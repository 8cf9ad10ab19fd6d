// The bank test: many workstations merging at once over shared accounts, and workstations killed
// in the middle of a merge. Afterwards the books must balance to the cent: money only moves,
// exactly the merges that reported success count, and every merge is in the database whole or
// not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Limits.h"
#include "platform/db/Recordset.h"
#include "platform/text/Format.h"
#include "tests/reliability/Bank.h"
#include "tests/reliability/Child.h"
#include "tests/support/TestDatabase.h"

namespace kvrel {
namespace {

using kv::text::Format;
using namespace std::chrono_literals;

const std::vector<std::string> kMergeTables = {"trans",      "folio",      "receipt",
                                               "gstprofile", "grpprofile", "tamain"};

class Bank : public ::testing::Test {
  protected:
    void SetUp() override {
        CDatabase setup;
        setup.OpenEx(db_.ConnectString());
        plan_ = SeedBank(setup, size_, 20240315);
        plan_.Write(dir_ / "plan");
    }

    std::vector<std::string> WorkerArgs(const std::string& name, int merges, unsigned seed,
                                        bool announce) const {
        std::vector<std::string> args = {KVREL_BANK_WORKER,
                                         "--plan",
                                         dir_ / "plan",
                                         "--log",
                                         dir_ / (name + ".log"),
                                         "--name",
                                         name,
                                         "--merges",
                                         std::to_string(merges),
                                         "--seed",
                                         std::to_string(seed)};
        if (announce) args.push_back("--announce");
        return args;
    }
    std::map<std::string, std::string> WorkerEnv() const {
        return {{"KVREL_CONNECT", db_.ConnectString()}};
    }
    // For a worker that is killed: in a sanitizer build a kill during the leak check at exit
    // would leave a half-written report. Its leaks are checked in the workers that end.
    std::map<std::string, std::string> KilledWorkerEnv() const {
        std::map<std::string, std::string> env = WorkerEnv();
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] =
            std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        return env;
    }

    // A killed client's server process ends a moment later; until then its transaction may
    // still be open (and locks held). Waits until no other connection to the database is left.
    void WaitForOtherConnectionsToEnd() {
        if (db_.backend() != kvtest::Backend::PostgreSQL) return;
        for (int i = 0; i < 3000; ++i) {
            if (db_.Scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid()") == "0")
                return;
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << "a killed workstation's server connection did not end";
    }

    // Money columns against the opening books plus the successful merges, and the written rows.
    void CheckAgainst(const Ledger& opening, const std::vector<MergeRecord>& merges,
                      BookCheck& books) {
        Ledger expected = opening;
        for (const MergeRecord& m : merges)
            if (m.ok) books.Check(expected.Expect(m).empty(), "cannot apply merge " + m.clerk);
        const Ledger actual = Ledger::Read(db_.Native());
        books.Check(actual.TotalFolioBalance() == opening.TotalFolioBalance(),
                    Format("FOLIO balances total %lld cents, opened with %lld",
                           static_cast<long long>(actual.TotalFolioBalance()),
                           static_cast<long long>(opening.TotalFolioBalance())));
        for (const std::string& d : expected.Differences(actual)) books.Check(false, d);
        books.checks += static_cast<int>(expected.folios.size() + expected.guests.size() +
                                         expected.groups.size() + expected.companies.size());
        CheckBooks(db_.Native(), merges, plan_.seededPostings, books);
    }

    static std::string FirstViolations(const BookCheck& books) {
        std::string text;
        for (std::size_t i = 0; i < books.violations.size() && i < 25; ++i)
            text += books.violations[i] + "\n";
        return text;
    }

    // Workers merging at once (mergesEach each; rooms: among the plan's first that many, 0 all),
    // every merge accounted for and the books checked.
    struct Round RunRound(int workers, int mergesEach, int rooms);

    kvtest::TestDatabase db_;
    ScratchDir dir_;
    BankSize size_;
    BankPlan plan_;
};

// Why a merge failed, for the figures. Conflicts with other workstations and postings another
// workstation moved first are expected; anything else is a fault.
enum class Failure { Conflict, Stale, Other };
Failure Classify(const std::string& error) {
    for (const char* stale : {"is no longer open", "is gone"})
        if (error.find(stale) != std::string::npos) return Failure::Stale;
    for (const char* conflict : {"40P01", "40001", "55P03", "deadlock", "database is locked",
                                 "busy", "lock timeout", "HYT00"})
        if (error.find(conflict) != std::string::npos) return Failure::Conflict;
    return Failure::Other;
}

// One round of workstations merging at once: its merges, and what became of them.
struct Round {
    int workers = 0;
    double seconds = 0;
    std::vector<MergeRecord> merges;
    int ok = 0, conflicts = 0, stale = 0, moved = 0;
    std::vector<std::string> unexplained;
    BookCheck books;
};

// Lock waits on the server, as pg_locks shows them while they last (waitstart), polled: the
// longest seen of each wait, in milliseconds.
class LockWaitWatch {
  public:
    explicit LockWaitWatch(kvtest::TestDatabase& db)
        : db_(db.OpenNative()), thread_([this] { Watch(); }) {}
    ~LockWaitWatch() { Stop(); }
    std::vector<double> Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        std::vector<double> waits;
        for (const auto& [key, ms] : longest_) waits.push_back(ms);
        std::sort(waits.begin(), waits.end());
        return waits;
    }

  private:
    void Watch() {
        while (!stop_) {
            for (const kvtest::Row& r : db_->Query(
                     "SELECT l.pid || ' ' || l.waitstart, extract(epoch FROM clock_timestamp() - "
                     "l.waitstart) * 1000 FROM pg_locks l WHERE NOT l.granted AND l.waitstart IS "
                     "NOT NULL"))
                if (r[0] && r[1])
                    longest_[*r[0]] = std::max(longest_[*r[0]], std::atof(r[1]->c_str()));
            std::this_thread::sleep_for(20ms);
        }
    }
    std::unique_ptr<kvtest::NativeDb> db_;
    std::map<std::string, double> longest_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Round Bank::RunRound(int workers, int mergesEach, int rooms) {
    Round round;
    round.workers = workers;
    const Ledger opening = Ledger::Read(db_.Native());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Child>> children;
    for (int w = 0; w < workers; ++w) {
        std::vector<std::string> args = WorkerArgs(Format("W%d", w), mergesEach, 1000 + w, false);
        if (rooms > 0) args.insert(args.end(), {"--rooms", std::to_string(rooms)});
        children.push_back(std::make_unique<Child>(args, WorkerEnv()));
    }
    for (auto& c : children) {
        const int status = c->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << "\n"
                                                                   << c->Err();
    }
    round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (int w = 0; w < workers; ++w) {
        auto part = ReadRecords(dir_ / Format("W%d.log", w));
        round.merges.insert(round.merges.end(), part.begin(), part.end());
    }
    EXPECT_EQ(round.merges.size(), static_cast<std::size_t>(workers * mergesEach));
    for (const MergeRecord& m : round.merges) {
        if (m.ok) {
            ++round.ok;
            round.moved += static_cast<int>(m.items.size());
            continue;
        }
        switch (Classify(m.error)) {
            case Failure::Conflict:
                ++round.conflicts;
                break;
            case Failure::Stale:
                ++round.stale;
                break;
            case Failure::Other:
                round.unexplained.push_back(m.clerk + ": " + m.error);
                break;
        }
    }
    EXPECT_TRUE(round.unexplained.empty()) << "merges that failed for no reason of concurrency:\n"
                                           << round.unexplained.front();
    CheckAgainst(opening, round.merges, round.books);
    EXPECT_TRUE(round.books.violations.empty())
        << round.books.violations.size() << " violations, the first:\n"
        << FirstViolations(round.books);
    return round;
}

TEST_F(Bank, WorkstationsMergingAtOnceKeepTheBooks) {
    const bool server = db_.backend() == kvtest::Backend::PostgreSQL;
    const int total = 400;
    Round round = RunRound(server ? 8 : 4, total / (server ? 8 : 4), 0);
    std::printf(
        "[bank %s] %d workstations, %zu merges in %.1f s: %d succeeded (%d postings "
        "moved), %zu failed (%d conflicts, %d stale lists, %zu other); %d invariants "
        "checked, %zu violated\n",
        kvtest::BackendName(db_.backend()), round.workers, round.merges.size(), round.seconds,
        round.ok, round.moved, round.merges.size() - round.ok, round.conflicts, round.stale,
        round.unexplained.size(), round.books.checks, round.books.violations.size());
    EXPECT_GT(round.ok, total / 4) << "too few merges got through to mean anything";
}

// One merge of every posting of every room: more postings than one statement carries, and
// batches that run over from one statement into the next. The books balance, and the rows are
// added in list order: each batch's copies, then its summary, batch after batch.
TEST_F(Bank, OneMergeOfMoreThanOneStatementKeepsTheBooksAndTheOrder) {
    std::string rooms;
    for (const std::string& r : plan_.rooms) rooms += (rooms.empty() ? "" : ",") + r;
    const BankTarget* group = nullptr;  // a target that is none of the sources
    for (const BankTarget& t : plan_.targets)
        if (t.kind == 1) group = &t;
    ASSERT_NE(group, nullptr);
    const BankTarget& target = *group;
    const Ledger opening = Ledger::Read(db_.Native());
    const std::string lastSerial = db_.Scalar("SELECT MAX(serial) FROM trans");
    Workstation ws(db_.ConnectString());
    ASSERT_TRUE(ws.Load(HostFor(target, "A", "BIG"), rooms, TickAll));
    ASSERT_GT(ws.postings().Count(), CRecordset::kMaxSetRows + 100);
    MergeRecord m = ws.Merge();
    ASSERT_TRUE(m.ok) << m.error;
    BookCheck books;
    CheckAgainst(opening, {m}, books);
    EXPECT_TRUE(books.violations.empty()) << FirstViolations(books);

    // The added rows in serial order: a run of copies naming a receipt, then its summary.
    long long receipt = 0, copies = 0, batches = 0, added = 0;
    for (const auto& row :
         db_.Query("SELECT transcode, txfrreceipt, receiptno FROM trans WHERE serial > " +
                   lastSerial + " ORDER BY serial")) {
        ++added;
        const bool summary = *row[0] == "191";
        const long long named = std::atoll((summary ? row[2] : row[1])->c_str());
        if (summary) {
            EXPECT_EQ(named, receipt) << "a summary away from its copies, row " << added;
            EXPECT_GT(copies, 0) << "a summary without copies before it, row " << added;
            copies = 0;
            ++batches;
        } else {
            if (copies == 0) {
                EXPECT_GT(named, receipt) << "a batch's copies out of order, row " << added;
                receipt = named;
            }
            EXPECT_EQ(named, receipt) << "copies of two batches mixed, row " << added;
            ++copies;
        }
    }
    EXPECT_EQ(copies, 0) << "the last batch has no summary";
    EXPECT_EQ(added, static_cast<long long>(ws.postings().Count()) + batches);
}

// Many more workstations on lists that overlap (rooms from a few only): the books still
// balance, and no workstation waits for another's locks longer than the lock limit. The lock
// waits are the server's (pg_locks, polled) on PostgreSQL; on SQLite, where the wait is the
// driver's busy wait inside the merge, the merges' own times.
TEST_F(Bank, ManyWorkstationsOnOverlappingListsWaitWithinTheLockLimit) {
    const bool server = db_.backend() == kvtest::Backend::PostgreSQL;
    std::unique_ptr<LockWaitWatch> watch;
    if (server) watch = std::make_unique<LockWaitWatch>(db_);
    Round round = RunRound(server ? 32 : 8, server ? 4 : 6, 4);
    std::vector<double> waits = server ? watch->Stop() : std::vector<double>();
    if (!server) {
        for (const MergeRecord& m : round.merges) waits.push_back(m.micros / 1000.0);
        std::sort(waits.begin(), waits.end());
    }
    const double median = waits.empty() ? 0 : waits[waits.size() / 2];
    const double longest = waits.empty() ? 0 : waits.back();
    std::printf(
        "[bank %s] %d workstations on overlapping lists, %zu merges in %.1f s: %d succeeded, "
        "%zu failed (%d conflicts, %d stale lists, %zu other); %s %zu, median %.0f ms, "
        "longest %.0f ms (limit %d ms); %zu violated\n",
        kvtest::BackendName(db_.backend()), round.workers, round.merges.size(), round.seconds,
        round.ok, round.merges.size() - round.ok, round.conflicts, round.stale,
        round.unexplained.size(), server ? "lock waits" : "merge times (busy waits included)",
        waits.size(), median, longest, kv::db::kLockWaitMs, round.books.violations.size());
    if (server) {
        // A wait ends at the limit; the server cancels it a moment later.
        EXPECT_LE(longest, kv::db::kLockWaitMs + 1000) << "a lock wait outlasted the lock limit";
    }
    EXPECT_GT(round.ok, 0);
}

TEST_F(Bank, KilledWorkstationLeavesTheWholeMergeOrNone) {
    const Ledger opening = Ledger::Read(db_.Native());
    // How long a merge takes here (the first of a process, as the killed ones are), so that the
    // kills fall inside merges.
    std::vector<long long> durations;
    std::vector<MergeRecord> merges;
    for (int i = 0; i < 5; ++i) {
        Child c(WorkerArgs(Format("T%d", i), 1, 500 + i, true), WorkerEnv());
        for (auto line = c.ReadLine(60s); line; line = c.ReadLine(60s))
            if (line->rfind("done ", 0) == 0) durations.push_back(std::atoll(line->c_str() + 5));
        ASSERT_EQ(c.Wait(), 0) << c.Err();
        auto part = ReadRecords(dir_ / Format("T%d.log", i));
        merges.insert(merges.end(), part.begin(), part.end());
    }
    ASSERT_EQ(durations.size(), 5u);
    std::sort(durations.begin(), durations.end());
    const long long window = durations[durations.size() / 2];

    std::mt19937 rng(4711);
    int whole = 0, none = 0, inside = 0;
    const int kills = 50;
    for (int k = 0; k < kills; ++k) {
        const std::string name = Format("K%02d", k);
        const std::string before = db_.Dump(kMergeTables);
        Child c(WorkerArgs(name, 1, 2000 + k, true), KilledWorkerEnv());
        auto planned = c.ReadLine(60s);
        auto go = c.ReadLine(60s);
        ASSERT_TRUE(planned && go && *go == "go") << c.Err();
        auto record = ParseRecord(*planned);
        ASSERT_TRUE(record) << *planned;
        // Anywhere from the start of the merge to well after its usual end, so that some kills
        // come after the commit.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (window * 3 / 2 + 1)));
        c.Kill(SIGKILL);
        const int status = c.Wait();
        bool returned = false;  // the merge had returned before the kill
        for (auto line = c.ReadLine(1s); line; line = c.ReadLine(1s))
            returned = returned || line->rfind("done ", 0) == 0;
        if (!returned) ++inside;
        WaitForOtherConnectionsToEnd();

        // Every row a merge writes names its clerk: any such row means the merge committed.
        const std::string clerk = "'" + record->clerk + "'";
        const int traces =
            std::atoi(db_.Scalar("SELECT COUNT(*) FROM receipt WHERE clerk = " + clerk).c_str()) +
            std::atoi(db_.Scalar("SELECT COUNT(*) FROM trans WHERE clerk = " + clerk +
                                 " OR settledclerk = " + clerk)
                          .c_str());
        record->ok = traces > 0;
        if (traces == 0) {
            ++none;
            ASSERT_EQ(db_.Dump(kMergeTables), before) << "kill " << k << " left a part";
        } else {
            ++whole;
        }
        merges.push_back(*record);
        BookCheck books;
        CheckAgainst(opening, merges, books);
        ASSERT_TRUE(books.violations.empty())
            << "after kill " << k << " (" << DescribeStatus(status) << "):\n"
            << FirstViolations(books);
    }
    std::printf(
        "[kill %s] %d workstations killed with SIGKILL at random during a merge of about "
        "%lld us (%d before the merge returned): %d left the whole merge, %d none\n",
        kvtest::BackendName(db_.backend()), kills, window, inside, whole, none);
}

// A workstation killed while the server runs each of the merge's set-based statements: held
// there, the locking SELECT by another connection's lock on the open postings, the others (the
// receipts added and completed, the copies, the rewrite, the source folios and profiles) by a
// trigger that sleeps. Nothing of the merge remains, and the books balance.
TEST_F(Bank, KilledInsideEachSetStatementLeavesNothing) {
    if (!kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "needs a database server that runs a statement while the client dies";
    db_.Exec(
        "CREATE FUNCTION kv_hold() RETURNS trigger AS $$ BEGIN PERFORM pg_sleep(2); RETURN NEW; "
        "END $$ LANGUAGE plpgsql");
    struct Case {
        const char* name;
        const char* trigger;  // the sleeping trigger's timing and condition, or nullptr
        const char* query;    // the statement the worker is held in (ILIKE)
        const char* wait;     // its wait event type
    };
    const Case cases[] = {
        {"the locking SELECT", nullptr, "SELECT%FROM%trans%IN (%FOR UPDATE", "Lock"},
        {"the receipts", "BEFORE INSERT ON receipt FOR EACH ROW", "INSERT INTO%receipt%VALUES%",
         "Timeout"},
        {"the rewrite", "BEFORE UPDATE ON trans FOR EACH ROW WHEN (NEW.settled = 2)",
         "UPDATE%trans%SET%settled%", "Timeout"},
        // The server shows only the beginning of a long statement's text.
        {"the copies", "BEFORE INSERT ON trans FOR EACH ROW WHEN (NEW.audit = 2)",
         "INSERT INTO%trans%", "Timeout"},
        {"the receipts completed", "BEFORE UPDATE ON receipt FOR EACH ROW", "UPDATE%receipt%SET%",
         "Timeout"},
        {"the source folios",
         "BEFORE UPDATE ON folio FOR EACH ROW WHEN (NEW.txfred IS DISTINCT FROM OLD.txfred)",
         "UPDATE%folio%SET%", "Timeout"},
        {"the source profiles",
         "BEFORE UPDATE ON gstprofile FOR EACH ROW WHEN (NEW.credit IS NOT DISTINCT FROM "
         "OLD.credit)",
         "UPDATE%gstprofile%SET%", "Timeout"},
    };
    const Ledger opening = Ledger::Read(db_.Native());
    std::vector<MergeRecord> merges;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = db_.Dump(kMergeTables);
        std::unique_ptr<kvtest::NativeDb> holder = db_.OpenNative();
        if (c.trigger) {
            db_.Exec(Format("CREATE TRIGGER kv_hold %s EXECUTE FUNCTION kv_hold()", c.trigger));
        } else {
            holder->Exec("BEGIN");
            holder->Exec("SELECT serial FROM trans WHERE settled = 0 FOR UPDATE");
        }
        Child worker(WorkerArgs(Format("S%d", k), 1, 3000 + k, true), KilledWorkerEnv());
        ++k;
        auto planned = worker.ReadLine(60s);
        auto go = worker.ReadLine(60s);
        ASSERT_TRUE(planned && go && *go == "go") << worker.Err();
        auto record = ParseRecord(*planned);
        ASSERT_TRUE(record) << *planned;
        const std::string inside = Format(
            "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid "
            "NOT IN (pg_backend_pid(), %d) AND state = 'active' AND query ILIKE '%s' AND "
            "wait_event_type = '%s'",
            holder->BackendPid(), c.query, c.wait);
        bool held = false;
        for (int i = 0; i < 3000 && !held; ++i) {
            held = db_.Scalar(inside) != "0";
            if (!held) std::this_thread::sleep_for(10ms);
        }
        worker.Kill(SIGKILL);
        worker.Wait();
        holder.reset();  // its lock goes with it
        if (c.trigger) {
            // The table is the word after " ON " in the trigger's timing.
            const std::string timing = c.trigger;
            const std::size_t on = timing.find(" ON ") + 4;
            db_.Exec("DROP TRIGGER kv_hold ON " + timing.substr(on, timing.find(' ', on) - on));
        }
        ASSERT_TRUE(held) << "the workstation never ran " << c.query;
        WaitForOtherConnectionsToEnd();

        EXPECT_EQ(db_.Dump(kMergeTables), before) << "the killed merge left a part";
        record->ok = false;
        merges.push_back(*record);
        BookCheck books;
        CheckAgainst(opening, merges, books);
        ASSERT_TRUE(books.violations.empty()) << FirstViolations(books);
    }
}

}  // namespace
}  // namespace kvrel
