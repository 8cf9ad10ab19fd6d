// Cases 1 and 2. Every run takes a fresh copy of the hotel, loads the postings of the account
// set as the merge dialog does and ticks all of them (the grid's two-decimal texts summed into
// TickedDebit/TickedCredit), and then times only the writing: MergeRun::Execute from the start
// of its transaction to the commit, or the native lower bound from BEGIN to COMMIT. Each run's
// result is checked: the merge and its lower bound must leave the same totals behind.
#include <chrono>
#include <stdexcept>

#include "bench/Cases.h"
#include "bench/Cpu.h"
#include "bench/MergeSetup.h"
#include "bench/NativeMerge.h"
#include "combine/AccountSetBuilder.h"
#include "combine/MergeRun.h"
#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "combine/Selection.h"
#include "platform/db/Recordset.h"
#include "platform/text/Amount.h"
#include "platform/text/Format.h"

namespace kvbench {

using kv::text::Format;

// The postings come back with Part and Picked already set, so RunMerge and RunNative can start
// from finished input and none of this work falls into their timed span. The count must match
// exactly; a surplus throws as well.
Selection LoadAndTickAll(CDatabase& query, const HotelFacts& facts, int splitEvery) {
    Selection s;
    kv::dialogs::MergeScope scope = kv::dialogs::BuildMergeScope(query, facts.host, facts.roomText);
    s.accounts = scope.Accounts;
    kv::dialogs::LoadTrans(query, s.accounts, s.postings);
    if (static_cast<int>(s.postings.Count()) != facts.postings)
        throw std::runtime_error(
            Format("loaded %zu postings, expected %d", s.postings.Count(), facts.postings));
    std::vector<kv::dialogs::TickRow> rows;
    for (std::size_t i = 0; i < s.postings.Count(); ++i) {
        TransItem& p = s.postings[i];
        // Part is set in cents, and before RowAmountText reads the posting below. With splitEvery
        // 10 the postings 0, 10, 20 and so on are split; an amount of 25.01 is 2501 cents and gets
        // Part 1250. When WholeCents yields no value, Part becomes 0.
        if (splitEvery > 0 && i % static_cast<std::size_t>(splitEvery) == 0)
            p.Part = kv::text::WholeCents(p.Amount).value_or(0) / 2;
        rows.push_back(
            {"1", Format("%d", p.TransCode), kv::dialogs::RowAmountText(p), Format("%zu", i)});
    }
    // Besides the totals, this leaves Picked set on the ticked postings, which Writer::Batch tests
    // before it moves one.
    kv::dialogs::SelectionResult r = kv::dialogs::CollectSelection(rows, s.postings);
    s.debit = r.tickedDebit;
    s.credit = r.tickedCredit;
    const HostContext& h = facts.host;
    // Filled by position, so the order here must follow MergeTarget's fields. Room and name come
    // from the scope read above, the rest from the hotel's facts.
    s.target = MergeTarget{h.TargetAcct, h.TargetRegister, h.TargetAcctType, h.TargetFolio,
                           h.Clerk,      h.BusinessDate,   scope.TargetRoom, scope.TargetName};
    return s;
}

// Must run after the merge has committed, since it reads over a connection of its own. Sums are
// turned into whole cents because doubles added in another row order may differ in the last bits:
// 0.1 + 0.2 and 0.3 both become 30. A sum over no rows is written as NULL.
std::string Digest(const BenchDb& db) {
    auto native = db.Native();
    std::string out;
    auto add = [&](const std::string& sql) {
        for (const kvtest::Row& row : native->Query(sql)) {
            for (const auto& v : row) out += (v ? *v : "NULL") + " ";
            out += "| ";
        }
    };
    // The ORDER BY matters: without it the groups could come back in another order, and equal
    // totals would compare as different.
    add("SELECT settled, count(*), CAST(round(sum(amount) * 100) AS bigint) FROM trans "
        "GROUP BY settled ORDER BY settled");
    add("SELECT count(*), CAST(round(sum(amount) * 100) AS bigint) FROM receipt");
    add("SELECT CAST(round(sum(debit) * 100) AS bigint), CAST(round(sum(credit) * 100) AS bigint), "
        "CAST(round(sum(txfred) * 100) AS bigint), CAST(round(sum(balance) * 100) AS bigint) "
        "FROM folio");
    add("SELECT CAST(round(sum(debit) * 100) AS bigint), CAST(round(sum(credit) * 100) AS bigint), "
        "CAST(round(sum(balance) * 100) AS bigint) FROM gstprofile");
    return out;
}

namespace {

// psqlODBC's own default level of rollback on errors: a SAVEPOINT before and a RELEASE after
// every statement inside a transaction. The db layer connects with Protocol=7.4-1 (roll the
// whole transaction back) unless the connection string names a level itself.
const char* const kProtocolStatement = "Protocol=7.4-2;";

struct Sample {
    double ms = 0;
    CpuTimes cpu;
    long statements = 0;  // statements run
    long prepares = 0;    // SQLPrepare calls (merge)
    std::string digest;
};

// The PostgreSQL backend serving a connection; 0 on SQLite.
int ServerPid(CDatabase& db) {
    if (db.GetDialect() != CDatabase::Dialect::PostgreSQL) return 0;
    CRecordset rs(&db);
    // This has to be asked on the connection that will do the writing, because the answer is the
    // backend of the asking session.
    rs.Open(CRecordset::snapshot, "SELECT pg_backend_pid()");
    std::string pid;
    rs.GetFieldValue(short{0}, pid);
    return std::atoi(pid.c_str());
}

// The caller owns the open connection. The timeout is set before OpenEx so that it already holds
// for this login.
std::unique_ptr<CDatabase> Connect(const BenchDb& db, const std::string& extra = {}) {
    auto conn = std::make_unique<CDatabase>();
    conn->SetLoginTimeout(30);
    conn->OpenEx(db.ConnectString(extra));
    return conn;
}

// splitEvery: see LoadAndTickAll.
Sample RunMerge(const Hotel& hotel, const std::string& extra, int splitEvery = 0) {
    // A merge settles the postings it moves, so a database can serve one run only; hence the
    // clone.
    auto db = hotel.db->Clone("merge");
    Sample s;
    {
        // The inner block ends both connections before Digest opens its own. They are declared
        // before run, which is built on them, and so are destroyed after it.
        auto update = Connect(*db, extra);
        auto query = Connect(*db);
        Selection sel = LoadAndTickAll(*query, hotel.facts, splitEvery);
        MergeRun run(*update, *query, sel.target, sel.accounts, sel.postings);
        // Created after the loading and after the backend's number has been asked for, so neither
        // is measured. The backend watched is that of update, the connection that writes.
        const CpuMeter cpu(ServerPid(*update));
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run.Execute(sel.debit, sel.credit);
        s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count();
        s.cpu = cpu.Elapsed();
        if (!ok) throw std::runtime_error("the merge failed: " + run.LastError());
        s.statements = update->ExecuteCount();
        s.prepares = update->PrepareCount();
    }
    s.digest = Digest(*db);
    return s;
}

Sample RunNative(const Hotel& hotel, Prepare prepare, Shape shape = Shape::PerRow) {
    auto db = hotel.db->Clone("native");
    Sample s;
    Selection sel;
    {
        auto query = Connect(*db);
        sel = LoadAndTickAll(*query, hotel.facts);
    }
    // The postings were loaded without splits, so this bound moves whole amounts and its totals
    // can't be held against a split merge.
    NativeMergeRun run = NativeMerge(*db, sel.accounts, sel.postings, sel.target, sel.debit,
                                     sel.credit, prepare, shape);
    s.ms = run.seconds * 1000;
    s.cpu = run.cpu;
    s.statements = run.statements;
    s.digest = Digest(*db);
    return s;
}

// Medians over the runs: wall time and where it went.
struct Stats {
    double ms = 0, client = 0, kernel = 0, server = 0;
    long statements = 0, prepares = 0;
    operator double() const { return ms; }
    std::string Where() const {
        const std::string mine = Format("CPU %.0f ms (%.0f in the kernel)", client, kernel);
        return server > 0 ? "client " + mine + Format(", server CPU %.0f ms", server) : mine;
    }
};

// One kind of run of an interleaved measurement, and the totals its runs must leave (shared
// by a merge and its lower bound on the same data).
struct Job {
    std::function<Sample()> run;
    // Not owned: the caller's string must outlive Interleaved and start empty, since empty means
    // that no run has set the totals yet.
    std::string* expected;
};

// Runs the jobs in turn, n rounds, so that every figure sees the same conditions of a shared
// machine; every run must leave the totals of the first run of its data.
std::vector<Stats> Interleaved(int n, const std::vector<Job>& jobs) {
    // samples[j] belongs to jobs[j], and the result keeps that order, so callers pick their
    // figures by index. With three rounds, jobs A and B run as A B A B A B. n must be at least 1,
    // as the figures are taken from existing runs.
    std::vector<std::vector<Sample>> samples(jobs.size());
    for (int round = 0; round < n; ++round) {
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            Sample s = jobs[j].run();
            std::string& expected = *jobs[j].expected;
            // The job listed first for a data set supplies the reference in the first round; later
            // runs, its own included, are held against it.
            if (expected.empty()) expected = s.digest;
            if (s.digest != expected)
                throw std::runtime_error("a run left other totals than the lower bound:\n  " +
                                         s.digest + "\n  " + expected);
            samples[j].push_back(std::move(s));
        }
    }
    std::vector<Stats> stats;
    for (const auto& runs : samples) {
        std::vector<double> ms, client, kernel, server;
        for (const Sample& s : runs) {
            ms.push_back(s.ms);
            client.push_back(s.cpu.client);
            kernel.push_back(s.cpu.clientSystem);
            server.push_back(s.cpu.server);
        }
        // Each median is taken on its own, so wall time and CPU time may stem from different runs.
        // The counts are those of the last run.
        stats.push_back({Median(ms), Median(client), Median(kernel), Median(server),
                         runs.back().statements, runs.back().prepares});
    }
    return stats;
}

}  // namespace

std::string ProfileMerge(const Hotel& hotel, bool native, const std::string& extra) {
    const Sample s = native ? RunNative(hotel, Prepare::Once) : RunMerge(hotel, extra);
    return Format("%.1f ms, client CPU %.0f ms (%.0f ms in the kernel), server CPU %.0f ms", s.ms,
                  s.cpu.client, s.cpu.clientSystem, s.cpu.server);
}

// Measures the jobs in one interleaved series and then combines the medians into rows, so one
// figure can serve several comparisons: mergeLarge is the subject of cases 1, 1s and 1b and the
// baseline of 1p.
void MergeCases(const Options& options, const Hotel& large, const Hotel& small,
                std::vector<ResultRow>& rows) {
    const Backend backend = large.db->backend();
    const std::string name = BackendLabel(backend);
    const int n = options.runs;

    // One posting in ten split: 1,000 of the 10,000.
    constexpr int kSplitEvery = 10;
    // A split posting leaves a remainder behind, so the split merge ends in other totals than the
    // whole one and needs its own string, though it runs on the same hotel.
    std::string largeDigest, smallDigest, splitDigest;
    // The stats below are read by position, so a job added or moved here changes what the names
    // there stand for. The native run comes first and thereby sets largeDigest.
    std::vector<Job> jobs = {
        {[&] { return RunNative(large, Prepare::Once); }, &largeDigest},
        {[&] { return RunMerge(large, {}); }, &largeDigest},
        {[&] { return RunMerge(small, {}); }, &smallDigest},
        {[&] { return RunNative(large, Prepare::Once, Shape::SetBased); }, &largeDigest},
        {[&] { return RunMerge(large, {}, kSplitEvery); }, &splitDigest},
    };
    // The variant of each backend: psqlODBC's own rollback level, sqliteodbc's re-preparing
    // (of the per-row and of the set-based statements).
    if (backend == Backend::PostgreSQL) {
        jobs.push_back({[&] { return RunMerge(large, kProtocolStatement); }, &largeDigest});
    } else {
        // The per-row run must come first: it becomes stats[5], the variant, and the set-based one
        // stats[6], used by case 1sc.
        jobs.push_back({[&] { return RunNative(large, Prepare::EveryExecution); }, &largeDigest});
        jobs.push_back({[&] { return RunNative(large, Prepare::EveryExecution, Shape::SetBased); },
                        &largeDigest});
    }
    const std::vector<Stats> stats = Interleaved(n, jobs);
    const Stats &nativeLarge = stats[0], &mergeLarge = stats[1], &mergeSmall = stats[2],
                &setLarge = stats[3], &mergeSplit = stats[4], &variant = stats[5];

    const std::string largeData = DataLabel(large.facts);
    const std::string merged = "merge: " + mergeLarge.Where() +
                               Format(", %ld statements, %ld SQLPrepare calls; ",
                                      mergeLarge.statements, mergeLarge.prepares);
    ResultRow r =
        TimeRow("1", "Merge (MergeRun, begin to commit) vs the per-row writes, native, prepared",
                name, largeData + ", all ticked", mergeLarge, nativeLarge, 0.5, n,
                merged + Format("lower bound: %ld statements, ", nativeLarge.statements) +
                    nativeLarge.Where());
    ResultRow set = TimeRow(
        "1s", "Merge vs the same set-based statements, native, prepared", name,
        largeData + ", all ticked", mergeLarge, setLarge, 1.5, n,
        merged + Format("lower bound: %ld statements, ", setLarge.statements) + setLarge.Where());
    if (backend == Backend::PostgreSQL) {
        r.backend = name + " (Protocol=7.4-1, as the db layer connects)";
        set.backend = r.backend;
        rows.push_back(r);
        rows.push_back(set);
        // push_back has stored a copy, so r can now be turned into the third row. Its baseline
        // stays the native per-row run, which uses no ODBC driver and so has no rollback level to
        // vary.
        r.backend = name + " (Protocol=7.4-2, psqlODBC's default)";
        r.figure = variant;
        r.goal = 0;  // for information
        r.note = "a SAVEPOINT and RELEASE around every statement; " + variant.Where();
        rows.push_back(r);
    } else {
        rows.push_back(r);
        rows.push_back(set);
    }

    rows.push_back(
        TimeRow("1p", "Merge with 1,000 of its postings split vs the same merge without splits",
                name, largeData + ", all ticked, every tenth split", mergeSplit, mergeLarge, 1.2, n,
                Format("1,000 remainders more; split: %ld statements, ", mergeSplit.statements) +
                    mergeSplit.Where() + "; whole: " + mergeLarge.Where()));
    rows.push_back(TimeRow("1b", "Merge linearity: 10 times the postings", name,
                           largeData + " vs " + DataLabel(small.facts), mergeLarge, mergeSmall, 11,
                           n));
    if (backend == Backend::SQLite) {
        rows.push_back(TimeRow(
            "1c", "libsqlite3 re-preparing every statement (as sqliteodbc does) vs prepared once",
            name, largeData, variant, nativeLarge, 0, n,
            "the cost of re-preparing, for information; " + variant.Where()));
        // Index 6 exists only on SQLite, where a seventh job was added; reading it outside this
        // branch would run past the vector.
        const Stats& setReprepared = stats[6];
        rows.push_back(TimeRow(
            "1sc", "Merge vs the set-based statements re-prepared at every execution, native", name,
            largeData, mergeLarge, setReprepared, 0, n,
            "what sqliteodbc leaves within reach, for information; lower bound: " +
                setReprepared.Where()));
    }
}

void TableSizeCase(const Options& options, const Hotel& tenThousand, const Hotel& million,
                   std::vector<ResultRow>& rows) {
    const int n = options.runs;
    std::string digestSmall, digestLarge;
    // The merge is listed first here and sets the totals that the native run on the same hotel
    // must then match.
    const std::vector<Stats> stats =
        Interleaved(n, {{[&] { return RunMerge(tenThousand, {}); }, &digestSmall},
                        {[&] { return RunMerge(million, {}); }, &digestLarge},
                        {[&] { return RunNative(tenThousand, Prepare::Once); }, &digestSmall},
                        {[&] { return RunNative(million, Prepare::Once); }, &digestLarge}});
    const Stats &small = stats[0], &large = stats[1], &nativeSmall = stats[2],
                &nativeLarge = stats[3];

    // The native ratio shows how far the bare writes grow with the tables: 60 ms against 50 ms
    // prints as 1.20. A time of zero for the small hotel gives 0.00 instead of a division by zero.
    rows.push_back(TimeRow(
        "2", "Merge with TRANS and RECEIPT at 1,000,000 rows vs at 10,000 rows",
        BackendLabel(million.db->backend()), DataLabel(million.facts), large, small, 1.2, n,
        Format("native lower bound: %.1f ms vs %.1f ms (ratio %.2f)", nativeLarge.ms,
               nativeSmall.ms, nativeSmall.ms > 0 ? nativeLarge.ms / nativeSmall.ms : 0.0)));
}

}  // namespace kvbench
