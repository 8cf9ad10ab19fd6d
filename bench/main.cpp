// kolvisar_bench: builds the benchmark hotels on each backend, runs the cases and prints one
// Markdown table on standard output (progress goes to standard error).
//
//   kolvisar_bench [--runs N] [--backend sqlite|postgresql] [--cases 1,2,3,4,5,6,7]
//   kolvisar_bench --profile merge|native|open|grid [--hotel large|small|rows10k|rows1m]
//                  [--connect-extra "Protocol=7.4-2;"] [--backend ...]
//
// PostgreSQL is measured when ./run bench's server is there (KOLVISAR_PG_PORT and
// KOLVISAR_PG_USER set). Cases 3-5 run the dialog on Qt's offscreen platform.
#include <malloc.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "bench/Cases.h"
#include "platform/text/Format.h"

namespace kvbench {

std::string DataLabel(const HotelFacts& facts) {
    std::string label =
        Thousands(facts.postings) + " postings / " + Thousands(facts.accounts) + " accounts";
    if (facts.transRows > facts.postings)
        label += ", TRANS and RECEIPT " + Thousands(facts.transRows) + " rows";
    return label;
}

namespace {

struct Args {
    Options options;
    std::set<Backend> backends;
    std::set<std::string> cases;
    std::string profile;          // merge, native, open, grid: one run of that piece only
    std::string hotel = "large";  // the data set of --profile: large, small, rows10k, rows1m
    std::string extra;            // --profile merge: attributes added to the connection string
};

Args Parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--runs") {
            a.options.runs = std::max(1, std::atoi(value));
            ++i;
        } else if (arg == "--backend") {
            a.backends.insert(std::strcmp(value, "sqlite") == 0 ? Backend::SQLite
                                                                : Backend::PostgreSQL);
            ++i;
        } else if (arg == "--connect-extra") {
            a.extra = value;
            ++i;
        } else if (arg == "--hotel") {
            a.hotel = value;
            ++i;
        } else if (arg == "--profile") {
            a.profile = value;
            ++i;
        } else if (arg == "--cases") {
            std::stringstream list(value);
            for (std::string c; std::getline(list, c, ',');) a.cases.insert(c);
            ++i;
        } else {
            throw std::invalid_argument("unknown argument " + arg);
        }
    }
    if (a.backends.empty()) {
        a.backends.insert(Backend::SQLite);
        if (HavePostgres()) a.backends.insert(Backend::PostgreSQL);
    }
    if (a.cases.empty()) a.cases = {"1", "2", "3", "4", "5", "6", "7"};
    return a;
}

void Progress(const std::string& what) {
    static const auto start = std::chrono::steady_clock::now();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cerr << kv::text::Format("[bench %6.1fs] ", s) << what << std::endl;
}

Hotel Build(Backend backend, const char* label, const HotelShape& shape) {
    Progress(std::string("building ") + label + " on " + BackendLabel(backend));
    Hotel h;
    h.db = BenchDb::Create(backend, label);
    h.facts = BuildHotel(*h.db, shape);
    return h;
}

std::string Machine() {
    std::ifstream cpu("/proc/cpuinfo");
    std::string line, model = "unknown CPU";
    while (std::getline(cpu, line))
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    return std::string(date) + ", " + model;
}

int Profile(const Args& args) {
    for (Backend backend : args.backends) {
        const HotelShape shape = args.hotel == "small"     ? HotelShape{50, 20, 0}
                                 : args.hotel == "rows10k" ? HotelShape{50, 20, 10000}
                                 : args.hotel == "rows1m"  ? HotelShape{50, 20, 1000000}
                                                           : HotelShape{500, 20, 0};
        Hotel large = Build(backend, args.hotel.c_str(), shape);
        Progress("profiling " + args.profile);
        std::string result;
        if (args.profile == "merge" || args.profile == "native")
            result = ProfileMerge(large, args.profile == "native", args.extra);
        else if (args.profile == "open" || args.profile == "grid")
            result = kv::text::Format("%.1f ms", ProfileOpen(large, args.profile == "grid"));
        else
            throw std::invalid_argument("--profile merge|native|open|grid");
        Progress(args.profile + " on " + BackendLabel(backend) + ": " + result);
    }
    return 0;
}

int Run(const Args& args) {
    if (!args.profile.empty()) return Profile(args);
    std::vector<ResultRow> rows;
    const auto wants = [&](const char* c) { return args.cases.count(c) > 0; };
    for (Backend backend : args.backends) {
        if (wants("1") || wants("3") || wants("4") || wants("5")) {
            Hotel large = Build(backend, "large", {500, 20, 0});
            Hotel small = Build(backend, "small", {50, 20, 0});
            if (wants("1")) {
                Progress("case 1: the merge");
                MergeCases(args.options, large, small, rows);
            }
            if (wants("3") || wants("4") || wants("5")) {
                Progress("cases 3-5: the merge dialog");
                DialogCases(args.options, large, small, rows);
            }
        }
        if (wants("6")) {
            Hotel typical = Build(backend, "typical", {8, 5, 0});
            Progress("case 6: a typical combine");
            CombineCase(args.options, typical, rows);
        }
        if (wants("2")) {
            Hotel tenThousand = Build(backend, "rows10k", {50, 20, 10000});
            Hotel million = Build(backend, "rows1m", {50, 20, 1000000});
            Progress("case 2: table size");
            TableSizeCase(args.options, tenThousand, million, rows);
        }
    }
    if (wants("7")) {
        // Servers of its own, on both backends at once (not once per --backend).
        Progress("case 7: the UI thread while the database waits");
        StallCase(args.options, rows);
    }
    Progress("done");
    std::cout << "Kolvisar benchmarks, " << Machine() << "; each figure the median of "
              << args.options.runs << " runs.\n\n";
    PrintTable(std::cout, rows);
    return 0;
}

}  // namespace
}  // namespace kvbench

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const bool memoryChild = argc > 1 && std::strcmp(argv[1], "--memory-child") == 0;
    const bool stallChild = argc > 1 && std::strcmp(argv[1], "--stall-child") == 0;
    if (!memoryChild) {
        // The steady state of a long-running host: large blocks come from the heap and stay
        // there. Without this, whether a 5 MB table costs a thousand page faults depends on
        // which block glibc happened to free last (its mmap threshold moves), and the grid
        // figures of case 4 change by half from one build to the next.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
    QApplication app(argc, argv);
    try {
        if (memoryChild) return kvbench::MemoryChild(argc, argv);
        if (stallChild) return kvbench::StallChild(argc, argv);
        return kvbench::Run(kvbench::Parse(argc, argv));
    } catch (const std::exception& e) {
        std::cerr << "kolvisar_bench: " << e.what() << std::endl;
        return 1;
    }
}
