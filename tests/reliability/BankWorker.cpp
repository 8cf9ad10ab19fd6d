// One workstation of the bank: merges in a loop, as a cashier in the merge dialog would, through
// the dialog's own units (no window): a target and one to four rooms at random, the postings
// listed, one to four rows ticked at random, the merge. After each merge one MergeRecord line is
// appended to the log file.
//
//   bank_worker --plan FILE --log FILE --name W3 --merges 50 --seed 7 [--announce] [--rooms N]
//
// --rooms N: the rooms are chosen among the plan's first N only, so that the lists of many
// workers overlap.
//
// The connection string comes from KVREL_CONNECT (it may hold a password: never on the command
// line). --announce (for the tests that kill the worker): before the merge starts, the record it
// is about to write is printed, then "go"; after it, "done <microseconds>". Exit status 0 when
// every merge ran (succeeded or failed), 2 for a setup error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "platform/text/Format.h"
#include "tests/reliability/Bank.h"
#include "tests/reliability/MergeLog.h"

namespace {

struct Options {
    std::string plan, log, name = "W";
    int merges = 1;
    unsigned seed = 1;
    bool announce = false;
    std::size_t rooms = 0;  // 0: all
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
            return argv[++i];
        };
        if (a == "--plan")
            o.plan = value();
        else if (a == "--log")
            o.log = value();
        else if (a == "--name")
            o.name = value();
        else if (a == "--merges")
            o.merges = std::atoi(value().c_str());
        else if (a == "--seed")
            o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        else if (a == "--announce")
            o.announce = true;
        else if (a == "--rooms")
            o.rooms = static_cast<std::size_t>(std::atoi(value().c_str()));
        else
            throw std::runtime_error("unknown argument " + a);
    }
    if (o.plan.empty() || o.log.empty()) throw std::runtime_error("--plan and --log are needed");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    kvrel::BankPlan plan;
    std::unique_ptr<kvrel::Workstation> ws;
    try {
        o = Parse(argc, argv);
        plan = kvrel::BankPlan::Read(o.plan);
        const char* connect = std::getenv("KVREL_CONNECT");
        if (!connect || !*connect) throw std::runtime_error("KVREL_CONNECT is not set");
        ws = std::make_unique<kvrel::Workstation>(connect);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bank_worker: %s\n", e.what());
        return 2;
    }

    std::mt19937 rng(o.seed);
    const std::size_t roomCount =
        o.rooms > 0 && o.rooms < plan.rooms.size() ? o.rooms : plan.rooms.size();
    for (int n = 0; n < o.merges; ++n) {
        const std::string clerk = kv::text::Format("%s-%03d", o.name.c_str(), n);
        kvrel::MergeRecord record;
        record.clerk = clerk;
        try {
            bool ready = false;
            for (int attempt = 0; attempt < 20 && !ready; ++attempt) {
                const kvrel::BankTarget& t = plan.targets[rng() % plan.targets.size()];
                std::string rooms;
                for (int r = 1 + static_cast<int>(rng() % 4); r > 0; --r)
                    rooms += plan.rooms[rng() % roomCount] + (r > 1 ? "," : "");
                ready = ws->Load(kvrel::HostFor(t, t.folios[rng() % t.folios.size()], clerk), rooms,
                                 kvrel::TickSome(rng));
            }
            if (!ready) {
                std::fprintf(stderr, "bank_worker: %s found nothing to tick\n", clerk.c_str());
                return 2;
            }
            if (o.announce) {
                std::printf("%s\ngo\n", kvrel::FormatRecord(ws->Prepared()).c_str());
                std::fflush(stdout);
            }
            const auto start = std::chrono::steady_clock::now();
            record = ws->Merge();
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
            record.micros = static_cast<long long>(micros);
            if (o.announce) {
                std::printf("done %lld\n", static_cast<long long>(micros));
                std::fflush(stdout);
            }
        } catch (const std::exception& e) {
            // Loading failed (the merge itself never throws): nothing was merged.
            record.ok = false;
            record.items.clear();
            record.error = std::string("before the merge: ") + e.what();
        }
        kvrel::AppendRecord(o.log, record);
    }
    return 0;
}
