// The merge dialog when the server stops answering, from outside the module's process, each
// test on a cluster of its own (tests/support/PgCluster.h) with shortened bounds (a deadline of
// 10 s, a TCP user timeout of 5 s):
//   - the server's processes frozen with SIGSTOP for longer than the deadline: the cashier is
//     answered at the deadline with the reason, nothing is written once the server wakes, and
//     the next merge in the same dialog succeeds;
//   - the server's packets dropped (this test program runs in a network namespace of its own,
//     client and server alike, where nftables drops the server's port on the loopback):
//     answered within the TCP user timeout, and the dialog works again when the network is back;
//   - the COMMIT in flight when the deadline comes (a synchronous standby that does not answer):
//     a Cancel cannot undo it, the deadline hands over to the outcome check, and a Cancel during
//     the check answers that the outcome is unknown, with the receipt numbers to look for.
// Each prints one line for ./run test's table of server scenarios:
//   [servers] SCENARIO | OUTCOME | books: CHECKS
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include "dialogs/KolvisarDlg.h"
#include "dialogs/KolvisarTemplate.h"
#include "module/Export.h"
#include "module/ModuleState.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/mergedlg/DialogDriver.h"
#include "tests/module/Capture.h"
#include "tests/module/Env.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/NativeDb.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PgCluster.h"
#include "tests/waits/WaitHotel.h"

namespace {

// Before main, while the process has one thread: this program's own network namespace, so
// that the servers it starts and the module reach each other there alone and nftables rules of
// its own reach nothing else. Without root the network test is skipped.
const bool kOwnNetwork = kvtest::EnterNetworkNamespace();

using namespace std::chrono_literals;
using namespace kv::dialogs;
using namespace mergedlgtest;
using namespace waitstest;
using Clock = std::chrono::steady_clock;
using kv::text::Format;
using kv::text::GbkFromUtf8;

std::chrono::milliseconds Between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

void Shell(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class WaitServer : public ::testing::Test {
  protected:
    WaitServer() {
        env_.Set("KOLVISAR_DEADLINE_MS", "10000");
        env_.Set("KOLVISAR_TCP_USER_TIMEOUT_MS", "5000");
        env_.Set("KOLVISAR_CONNECT_TIMEOUT_MS", "2000");
        env_.Set("KOLVISAR_LOCK_WAIT_MS", "3000");
        env_.Set("KOLVISAR_OUTCOME_CHECK_MS", "20000");
    }
    void Start() {
        server_.Start();
        db_ = std::make_unique<kvtest::TestDatabase>(server_.Server());
        hotel_ = std::make_unique<WaitHotel>(*db_, 2, 3);
    }
    void TearDown() override { server_.Thaw(); }

    // The dialog's merge of every posting listed; `whenAsked` runs as the cashier answers Yes,
    // `meanwhile` once the merge runs. Returns the outcome's box.
    Box Merge(QWidget* w, const std::function<void()>& whenAsked,
              const std::function<void(Box&)>& meanwhile = {}) {
        Box question, outcome;
        ClickButton(Button(w, IDC_POSTING_ALL));
        Answer(question, "yes", [&] {
            if (whenAsked) whenAsked();
            if (meanwhile)
                meanwhile(outcome);
            else
                Answer(outcome, "ok");
        });
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(question.text, "确定合帐？");
        return outcome;
    }

    void Report(const std::string& scenario, const std::string& outcome, int checks) {
        std::printf("[servers] %s | %s | books: %d checks%s\n", scenario.c_str(), outcome.c_str(),
                    checks, HasFailure() ? ", FAILED" : "");
    }

    kvtest::ScopedEnv env_;
    kvtest::PgCluster server_;
    std::unique_ptr<kvtest::TestDatabase> db_;
    std::unique_ptr<WaitHotel> hotel_;
};

TEST_F(WaitServer, AFrozenServerIsGivenUpAtTheDeadlineAndTheNextMergeSucceeds) {
    Start();
    const std::string before = hotel_->Books();
    CKolvisarDlg dlg(nullptr, GbkFromUtf8(hotel_->RoomText()));
    ProgressTexts progress;
    UiPulse pulse;
    Clock::time_point asked{};
    Box failed, merged;
    std::string booksAfterWaking;
    RunDialog(dlg, [&](QWidget* w) {
        failed = Merge(w, [&] {
            server_.Freeze();
            asked = Clock::now();
            pulse.Restart();
        });
        // Frozen for longer than the deadline; then it wakes, and keeps what it had.
        server_.Thaw();
        booksAfterWaking = hotel_->Books();
        merged = Merge(w, {});
    });
    EXPECT_EQ(failed.text, "合帐失败!");
    EXPECT_EQ(failed.detail, "数据库服务器没有响应，操作已撤销");
    const auto answered = Between(asked, failed.at);
    EXPECT_GE(answered, 10000ms);
    EXPECT_LT(answered, 13000ms);
    EXPECT_TRUE(progress.Saw("正在等待数据库服务器…"));
    EXPECT_LT(pulse.LongestGap(), 500ms);  // over the whole test: the window never froze
    EXPECT_EQ(booksAfterWaking, before);
    EXPECT_EQ(merged.text, "合帐成功!");
    EXPECT_EQ(hotel_->Moved(), 6);
    Report("server frozen (SIGSTOP) past the deadline, then the next merge",
           Format("answered after %.1f s: %s; the next merge: %s", answered.count() / 1000.0,
                  failed.text.c_str(), merged.text.c_str()),
           2);
}

TEST_F(WaitServer, DroppedPacketsAreAnsweredWithinTheTcpUserTimeout) {
    if (!kOwnNetwork) GTEST_SKIP() << "needs a network namespace of its own (root, CAP_SYS_ADMIN)";
    Start();
    const std::string before = hotel_->Books();
    const std::string port = server_.Server().port;
    const auto drop = [&] {
        Shell(
            "nft add table inet kvtest && nft add chain inet kvtest out '{ type filter hook "
            "output priority 0 ; }' && nft add rule inet kvtest out tcp dport " +
            port + " drop && nft add rule inet kvtest out tcp sport " + port + " drop");
    };
    CKolvisarDlg dlg(nullptr, GbkFromUtf8(hotel_->RoomText()));
    ProgressTexts progress;
    Clock::time_point asked{};
    Box failed, merged;
    std::string booksWithTheNetworkBack;
    RunDialog(dlg, [&](QWidget* w) {
        // The workstation used its connection a moment ago (no idle check first).
        hotel_->update.ExecuteSQL("SELECT 1");
        failed = Merge(w, [&] {
            drop();
            asked = Clock::now();
        });
        Shell("nft delete table inet kvtest");
        booksWithTheNetworkBack = hotel_->Books();
        merged = Merge(w, {});
    });
    EXPECT_EQ(failed.text, "合帐失败!");
    EXPECT_EQ(failed.detail, "与数据库服务器的连接已断开");
    const auto answered = Between(asked, failed.at);
    EXPECT_GE(answered, 4500ms);
    EXPECT_LT(answered, 7000ms);
    EXPECT_EQ(booksWithTheNetworkBack, before);
    EXPECT_EQ(merged.text, "合帐成功!");
    EXPECT_EQ(hotel_->Moved(), 6);
    Report("the server's packets dropped (nftables, a network namespace), then the next merge",
           Format("answered after %.1f s: %s; the next merge: %s", answered.count() / 1000.0,
                  failed.text.c_str(), merged.text.c_str()),
           2);
}

// The standby's WAL receiver stopped: the primary holds the COMMIT until its synchronous
// standby answers, which it does not. Once the standby answers again the COMMIT completes: the
// receipts the cashier was told to look for are there.
TEST_F(WaitServer, TheDeadlineDuringTheCommitHandsOverToTheOutcomeCheck) {
    server_.Start();
    std::unique_ptr<kvtest::PgCluster> standby = kvtest::PgCluster::StandbyOf(server_, true);
    db_ = std::make_unique<kvtest::TestDatabase>(server_.Server());
    hotel_ = std::make_unique<WaitHotel>(*db_, 2, 3);
    server_.WaitStreaming(*standby);
    int receiver = 0;
    struct Resume {
        int& pid;
        ~Resume() {
            if (pid > 0) kill(pid, SIGCONT);
        }
    } resume{receiver};
    CKolvisarDlg dlg(nullptr, GbkFromUtf8(hotel_->RoomText()));
    ProgressTexts progress;
    Clock::time_point asked{};
    bool cancelDuringCommit = true, cancelDuringCheck = false;
    Box outcome;
    RunDialog(dlg, [&](QWidget* w) {
        outcome = Merge(
            w,
            [&] {
                receiver = standby->WalReceiverPid();
                ASSERT_GT(receiver, 0);
                kill(receiver, SIGSTOP);
                asked = Clock::now();
            },
            [&](Box& box) {
                // Before the deadline the COMMIT is in flight: Cancel cannot be pressed.
                When([&] { return Clock::now() - asked > 5s; },
                     [&] { cancelDuringCommit = CancelEnabled(); });
                When([&] { return progress.Saw("正在确认合帐结果…") && CancelEnabled(); },
                     [&] {
                         cancelDuringCheck = PressCancel();
                         Answer(box, "ok");
                     });
            });
    });
    kill(receiver, SIGCONT);
    receiver = 0;
    EXPECT_FALSE(cancelDuringCommit);
    EXPECT_TRUE(cancelDuringCheck);
    EXPECT_EQ(outcome.text, "合帐失败!");
    const auto answered = Between(asked, outcome.at);
    EXPECT_GE(answered, 10000ms);
    std::smatch m;
    const std::regex unknown("合帐结果未知：请在收款单中查找单号 ([0-9,]+)，");
    ASSERT_TRUE(std::regex_search(outcome.detail, m, unknown)) << outcome.detail;
    // The standby answers again: the COMMIT that was in flight completes.
    const std::string named = m[1];
    std::string there;
    for (int i = 0; i < 200 && there != named; ++i) {
        there = db_->Scalar("SELECT string_agg(invoice::text, ',' ORDER BY invoice) FROM receipt");
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(there, named);
    EXPECT_EQ(hotel_->Moved(), 6);
    Report(
        "the COMMIT in flight at the deadline (a synchronous standby not answering), Cancel "
        "during the outcome check",
        Format("answered after %.1f s: outcome unknown, receipts %s named; they are there once "
               "the standby answers",
               answered.count() / 1000.0, named.c_str()),
        2);
    // The hotel's database goes while its synchronous standby is there to confirm it.
    hotel_.reset();
    db_.reset();
}

// The checks before any dialog (the hotel tables, the target account) have the deadline too: the
// server freezes after the export has connected, while its check of the hotel tables waits for
// another workstation's lock on Room. The call returns with the reason instead of holding the
// host for as long as the server sleeps, and no dialog is opened.
TEST_F(WaitServer, AServerFrozenDuringTheChecksBeforeTheDialogsIsGivenUp) {
    server_.Start();
    db_ = std::make_unique<kvtest::TestDatabase>(server_.Server());
    db_->Exec("INSERT INTO tamain (acct) VALUES (8001)");
    kvtest::TempDir dir;
    env_.CleanSettings(dir / "config").Set("KOLVISAR_CONNECT", db_->ConnectString());
    std::unique_ptr<kvtest::NativeDb> holder = db_->OpenNative();
    holder->Exec("BEGIN");
    holder->Exec("LOCK TABLE dbo.room IN ACCESS EXCLUSIVE MODE");
    std::unique_ptr<kvtest::NativeDb> watcher = db_->OpenNative();
    std::thread freezer([&] {
        const Clock::time_point until = Clock::now() + 20s;
        while (Clock::now() < until &&
               watcher->Scalar("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = "
                               "l.relation WHERE NOT l.granted AND c.relname = 'room'") == "0")
            std::this_thread::sleep_for(20ms);
        server_.Freeze();
    });

    kv::module::ExportArguments args;
    args.targetAcct = 8001;
    args.targetAcctType = 2;
    bool opened = false;
    std::string err;
    const Clock::time_point called = Clock::now();
    {
        kvtest::CapturedOutput output;
        kv::module::RunExport(args, [&] { opened = true; });
        err = output.Err();
    }
    const auto answered = Between(called, Clock::now());
    freezer.join();
    server_.Thaw();

    EXPECT_FALSE(opened);
    EXPECT_NE(err.find(" did not answer the check of the hotel tables within 10 s; no dialog was "
                       "opened"),
              std::string::npos)
        << err;
    EXPECT_LT(answered, 15000ms);  // the lock limit's 3 s and the deadline's 10 s, not the sleep
    EXPECT_EQ(UpdateDb(), nullptr);
    EXPECT_EQ(QueryDb(), nullptr);
    Report("server frozen during the checks before the dialogs",
           Format("answered after %.1f s, no dialog opened", answered.count() / 1000.0),
           opened ? 0 : 1);
    holder.reset();
    watcher.reset();
    db_.reset();
}

}  // namespace
