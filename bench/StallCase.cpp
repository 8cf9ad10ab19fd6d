// Case 7: how long the UI thread is blocked while the database waits. A 1 ms timer runs on the
// UI thread from the cashier's Yes to "确定合帐？" until the outcome shows; the figure is the
// longest time between two of its firings (no event was handled meanwhile), under:
//   7a  a merge under a held lock: another workstation holds the target folio (SQLite: the
//       database) for 3 s, then lets it go, and the merge goes through;
//   7b  a dropped network: the server's packets dropped (nftables, in a network namespace of
//       the measuring process), answered at the TCP user timeout (shortened to 5 s);
//   7c  a frozen server: its processes stopped with SIGSTOP, answered at the deadline
//       (shortened to 10 s).
// The lower bound is the same timer's longest gap while the open dialog sits idle for a
// second. Each run is a child process of its own (`--stall-child SCENARIO`) on a PostgreSQL
// cluster of its own (tests/support/PgCluster.h) or a fresh SQLite file; 7b needs root for its
// network namespace.
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "bench/Cases.h"
#include "bench/Report.h"
#include "bench/WhenReady.h"
#include "dialogs/KolvisarDlg.h"
#include "dialogs/KolvisarTemplate.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PgCluster.h"
#include "tests/waits/WaitHotel.h"

namespace kvbench {

namespace {

using Clock = std::chrono::steady_clock;
using kv::text::Format;

// The UI thread's own 1 ms timer: the longest gap between two firings since Restart.
class StallMeter {
  public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Restart() {
        last_ = Clock::now();
        longest_ = Clock::duration::zero();
        timer_.start(1);
    }
    double StopMs() {
        timer_.stop();
        return Ms(std::max(longest_, Clock::now() - last_));
    }

  private:
    QTimer timer_;
    Clock::time_point last_{};
    Clock::duration longest_{};
};

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

struct Stall {
    double gap = 0, idle = 0, answered = 0;
    std::string outcome;
};

// One scenario, in this (child) process: the dialog on a small hotel, every posting ticked.
Stall Measure(const std::string& scenario) {
    const bool network = scenario == "network", frozen = scenario == "frozen";
    const bool sqlite = scenario == "lock-sqlite";
    setenv("KOLVISAR_TEST_BACKEND", sqlite ? "sqlite" : "postgresql", 1);
    setenv("KOLVISAR_DEADLINE_MS", "10000", 1);
    setenv("KOLVISAR_TCP_USER_TIMEOUT_MS", "5000", 1);
    setenv("KOLVISAR_CONNECT_TIMEOUT_MS", "2000", 1);
    if (network && !kvtest::EnterNetworkNamespace())
        throw std::runtime_error("no network namespace of its own (needs root)");
    std::unique_ptr<kvtest::PgCluster> server;
    std::unique_ptr<kvtest::TestDatabase> db;
    if (sqlite) {
        db = std::make_unique<kvtest::TestDatabase>();
    } else {
        server = std::make_unique<kvtest::PgCluster>();
        server->Start();
        db = std::make_unique<kvtest::TestDatabase>(server->Server());
    }
    waitstest::WaitHotel hotel(*db, 4, 5);
    auto holder = db->OpenNative();
    const std::string port = server ? server->Server().port : "";
    CKolvisarDlg dialog(nullptr, kv::text::GbkFromUtf8(hotel.RoomText()));
    Stall stall;
    std::string failure;
    WhenNoWorkPending([&] {
        try {
            auto* all =
                qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kv::dialogs::IDC_POSTING_ALL));
            auto* ok = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDOK));
            all->click();
            StallMeter meter;
            {
                // The idle dialog's own gaps, for a second.
                QEventLoop idle;
                meter.Restart();
                QTimer::singleShot(1000, &idle, &QEventLoop::quit);
                idle.exec();
                stall.idle = meter.StopMs();
            }
            Clock::time_point asked{};
            waitstest::Box question, outcome;
            waitstest::Answer(question, "yes", [&] {
                if (frozen) server->Freeze();
                if (network)
                    Shell(
                        "nft add table inet kvbench && nft add chain inet kvbench out '{ type "
                        "filter hook output priority 0 ; }' && nft add rule inet kvbench out "
                        "tcp dport " +
                        port + " drop && nft add rule inet kvbench out tcp sport " + port +
                        " drop");
                if (!frozen && !network) {
                    holder->Exec(hotel.HoldTheTargetFolio());
                    QTimer::singleShot(3000, [&] { holder->Exec("ROLLBACK"); });
                }
                asked = Clock::now();
                meter.Restart();
                waitstest::Answer(outcome, "ok", [&] { stall.gap = meter.StopMs(); });
            });
            ok->click();  // returns once the outcome is answered
            if (!outcome.seen) throw std::runtime_error("no outcome was told");
            stall.answered = Ms(outcome.at - asked);
            stall.outcome = outcome.text + " " + outcome.detail;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (network) std::system("nft delete table inet kvbench");
        if (frozen) server->Thaw();
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    if (!failure.empty()) throw std::runtime_error(failure);
    return stall;
}

}  // namespace

int StallChild(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: --stall-child lock-sqlite|lock-postgresql|network|frozen\n");
        return 2;
    }
    try {
        const Stall s = Measure(argv[2]);
        std::printf("%.2f %.2f %.0f %s\n", s.gap, s.idle, s.answered, s.outcome.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::printf("failed %s\n", e.what());
        return 1;
    }
}

void StallCase(const Options& options, std::vector<ResultRow>& rows) {
    struct Scenario {
        const char* id;
        const char* name;
        const char* what;
        const char* backend;
    };
    const Scenario scenarios[] = {
        {"7a", "lock-sqlite",
         "UI thread blocked at most: a merge under a held lock (the database held 3 s)", "SQLite"},
        {"7a", "lock-postgresql",
         "UI thread blocked at most: a merge under a held lock (the target folio held 3 s)",
         "PostgreSQL"},
        {"7b", "network",
         "UI thread blocked at most: a dropped network (nftables), answered at the TCP user "
         "timeout",
         "PostgreSQL"},
        {"7c", "frozen",
         "UI thread blocked at most: a frozen server (SIGSTOP), answered at the deadline",
         "PostgreSQL"},
    };
    for (const Scenario& sc : scenarios) {
        std::vector<double> gaps, idles, answered;
        std::string outcome, failed;
        for (int i = 0; i < options.runs && failed.empty(); ++i) {
            FILE* child =
                popen(Format("/proc/%d/exe --stall-child %s", getpid(), sc.name).c_str(), "r");
            if (!child) throw std::runtime_error("cannot start the stall child");
            char line[512] = {};
            const bool read = std::fgets(line, sizeof line, child) != nullptr;
            const int status = pclose(child);
            double gap = 0, idle = 0, ms = 0;
            int told = 0;
            if (!read || status != 0 ||
                std::sscanf(line, "%lf %lf %lf %n", &gap, &idle, &ms, &told) != 3 || !told) {
                failed = read ? line : "no output";
                break;
            }
            gaps.push_back(gap);
            idles.push_back(idle);
            answered.push_back(ms);
            outcome = line + told;
            while (!outcome.empty() && outcome.back() == '\n') outcome.pop_back();
        }
        ResultRow row;
        row.id = sc.id;
        row.what = sc.what;
        row.backend = sc.backend;
        row.data = "4 accounts / 20 postings, all ticked";
        row.unit = "ms";
        row.goal = 100;
        row.absoluteGoal = true;
        if (!failed.empty()) {
            while (!failed.empty() && failed.back() == '\n') failed.pop_back();
            row.note = "not measured: " + failed;
            row.goal = 0;
            rows.push_back(row);
            continue;
        }
        row.figure = Median(gaps);
        row.bound = Median(idles);
        row.runs = static_cast<int>(gaps.size());
        row.note = Format(
            "the outcome after %.1f s: %s; the lower bound is the idle dialog's own "
            "longest gap",
            Median(answered) / 1000, outcome.c_str());
        rows.push_back(row);
    }
}

}  // namespace kvbench
