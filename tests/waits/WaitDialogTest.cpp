// The merge dialog and the combine history while the database waits, through their real
// widgets on both backends: another workstation holds the target folio (SQLite: the database)
// while the cashier merges; a Cancel during the set-based statements of a merge of 10,000
// postings; a reversal waiting for the receipt another workstation holds. The window keeps
// answering (the test's own timer fires on the UI thread meanwhile), the progress window says
// what the work waits for, and Cancel rolls the work back whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>
#include <regex>

#include "dialogs/HistoryDlg.h"
#include "dialogs/HistoryTemplate.h"
#include "dialogs/KolvisarDlg.h"
#include "dialogs/KolvisarTemplate.h"
#include "dialogs/ProgressWindow.h"
#include "grid/GridWidget.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Resource.h"
#include "tests/mergedlg/DialogDriver.h"
#include "tests/module/Env.h"
#include "tests/support/ModalDriver.h"
#include "tests/waits/WaitHotel.h"

namespace {

using namespace std::chrono_literals;
using namespace kv::dialogs;
using namespace mergedlgtest;
using namespace waitstest;
using Clock = std::chrono::steady_clock;
using kv::text::GbkFromUtf8;

class WaitDialog : public ::testing::Test {
  protected:
    WaitDialog() {
        // Locks wait 10 s on PostgreSQL, where the Cancel ends the wait; on SQLite the wait for
        // the database's lock ends only at its limit, 3 s.
        env_.Set("KOLVISAR_LOCK_WAIT_MS", Postgres() ? "10000" : "3000");
    }
    ~WaitDialog() override { kv::dialogs::ProgressWindow::SetDelay(1000ms); }
    bool Postgres() const { return kvtest::CurrentBackend() == kvtest::Backend::PostgreSQL; }

    kvtest::ScopedEnv env_;
    kvtest::TestDatabase db_;
};

// Another workstation holds the target folio while the merge runs: the window keeps answering,
// the progress window names the wait, the Cancel ends it (within a second on PostgreSQL; at the
// lock limit on SQLite, whose lock wait SQLite cannot interrupt) and nothing is written.
TEST_F(WaitDialog, AHeldLockLeavesTheWindowAnsweringAndCancelEndsTheWait) {
    WaitHotel hotel(db_, 2, 3);
    const std::string before = hotel.Books();
    auto holder = db_.OpenNative();
    CKolvisarDlg dlg(nullptr, GbkFromUtf8(hotel.RoomText()));
    ProgressTexts progress;
    UiPulse pulse;
    Box question, outcome;
    Clock::time_point cancelledAt{};
    int pulsesWhileWaiting = 0;
    std::chrono::milliseconds longestGap{0};
    RunDialog(dlg, [&](QWidget* w) {
        ClickButton(Button(w, IDC_POSTING_ALL));
        Answer(question, "yes", [&] {
            holder->Exec(hotel.HoldTheTargetFolio());
            pulse.Restart();
        });
        When([&] { return progress.Saw("等待其他工作站释放帐户…"); },
             [&] {
                 pulsesWhileWaiting = pulse.Fired();
                 longestGap = pulse.LongestGap();
                 cancelledAt = Clock::now();
                 EXPECT_TRUE(PressCancel());
                 Answer(outcome, "ok");
             });
        ClickButton(Button(w, IDOK));
    });
    holder->Exec("ROLLBACK");
    EXPECT_EQ(question.text, "确定合帐？");
    EXPECT_EQ(outcome.text, "合帐失败!");
    EXPECT_EQ(outcome.detail, "合帐已取消，帐目没有改动");
    ASSERT_TRUE(outcome.seen);
    EXPECT_LT(outcome.at - cancelledAt, Postgres() ? 2000ms : 5000ms);
    // About a second of the wait went by before it was named: the test's timer fired all along.
    EXPECT_GE(pulsesWhileWaiting, 20);
    EXPECT_LT(longestGap, 500ms);
    EXPECT_TRUE(progress.Saw("正在合帐"));
    EXPECT_EQ(hotel.Books(), before);
}

// A Cancel during the set-based statements of a merge of 10,000 postings (50 accounts): the
// merge rolls back whole.
TEST_F(WaitDialog, ACancelDuringTheSetStatementsOfALargeMergeRollsItBackWhole) {
    WaitHotel hotel(db_, 50, 200);
    const std::string before = hotel.Books();
    kv::dialogs::ProgressWindow::SetDelay(0ms);
    CKolvisarDlg dlg(nullptr, GbkFromUtf8(hotel.RoomText()));
    ProgressTexts progress;
    Box question, outcome;
    std::string cancelledAt;
    const std::regex moved("正在合帐: ([0-9]+) / 10000 笔");
    RunDialog(dlg, [&](QWidget* w) {
        ClickButton(Button(w, IDC_POSTING_ALL));
        Answer(question, "yes", [&] {
            // Once the first thousand are rewritten, and more statements are to come.
            When(
                [&] {
                    std::smatch m;
                    const std::string text =
                        progress.Showing() ? progress.Showing()->labelText().toStdString() : "";
                    return std::regex_search(text, m, moved) && std::stoi(m[1]) >= 1000 &&
                           std::stoi(m[1]) < 10000;
                },
                [&] {
                    cancelledAt = progress.Showing()->labelText().toStdString();
                    EXPECT_TRUE(PressCancel());
                });
            Answer(outcome, "ok");
        });
        ClickButton(Button(w, IDOK));
    });
    EXPECT_EQ(outcome.text, "合帐失败!") << "cancelled at " << cancelledAt;
    EXPECT_EQ(outcome.detail, "合帐已取消，帐目没有改动");
    EXPECT_EQ(hotel.Moved(), 0);
    EXPECT_EQ(hotel.Books(), before);
}

// The history's reversal waits for the receipt that another workstation holds (SQLite: the
// database), in the progress window over the history, which names the wait; its Cancel rolls
// the reversal back whole.
TEST_F(WaitDialog, AReversalWaitsInTheProgressWindowAndCancelRollsItBack) {
    WaitHotel hotel(db_, 1, 2);
    {
        CKolvisarDlg merge(nullptr, GbkFromUtf8(hotel.RoomText()));
        Box question, outcome;
        RunDialog(merge, [&](QWidget* w) {
            ClickButton(Button(w, IDC_POSTING_ALL));
            Answer(question, "yes", [&] { Answer(outcome, "ok"); });
            ClickButton(Button(w, IDOK));
        });
        ASSERT_EQ(outcome.text, "合帐成功!");
    }
    const std::string invoice = db_.Scalar("SELECT MAX(invoice) FROM receipt");
    const std::string before = hotel.Books();
    auto holder = db_.OpenNative();
    CHistoryDlg history;
    ProgressTexts progress;
    Box question, outcome;
    kvtest::RunModal(history, [&](QWidget* w) {
        ClickCell(Grid(w, IDC_COMBINE_GRID), 1, 1);
        kvtest::WhenModal("132", [&](QWidget* prompt) {
            auto* reason = prompt->findChild<QWidget*>(QString::number(IDC_REASON_EDIT));
            if (auto* line = qobject_cast<QLineEdit*>(reason)) line->setText("错帐");
            if (auto* text = qobject_cast<QPlainTextEdit*>(reason)) text->setPlainText("错帐");
            Answer(question, "yes", [&] {
                holder->Exec(Postgres() ? "BEGIN; SELECT * FROM receipt WHERE invoice = " +
                                              invoice + " FOR UPDATE"
                                        : "BEGIN IMMEDIATE");
                When([&] { return progress.Saw("等待其他工作站释放帐户…"); },
                     [&] {
                         EXPECT_TRUE(PressCancel());
                         Answer(outcome, "ok");
                     });
            });
            prompt->findChild<QPushButton*>(QString::number(IDOK))->click();
        });
        ClickButton(Button(w, IDC_REVERSE));
        Button(w, IDCANCEL)->click();
    });
    holder->Exec("ROLLBACK");
    EXPECT_EQ(question.text, "确定撤销合帐？");
    EXPECT_EQ(outcome.text, "撤销失败!");
    EXPECT_EQ(outcome.detail, "撤销已取消，帐目没有改动");
    EXPECT_TRUE(progress.Saw("正在撤销合帐"));
    EXPECT_EQ(hotel.Books(), before);
}

}  // namespace
