// The merge dialog through its real widgets on the offscreen platform: opening, filters, ticks,
// total, sorting and the merge command, with the database on both backends.
#include "dialogs/KolvisarDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "combine/AccountSetBuilder.h"
#include "dialogs/KolvisarTemplate.h"
#include "dialogs/ProgressWindow.h"
#include "grid/GridWidget.h"
#include "module/ModuleState.h"
#include "platform/db/Exception.h"
#include "platform/db/Recordset.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "tests/mergedlg/DialogDriver.h"
#include "tests/mergedlg/DlgHotel.h"
#include "tests/module/Env.h"

using namespace kv::dialogs;
using namespace kv::hotel;
using namespace mergedlgtest;
using kv::grid::GridWidget;

namespace {

constexpr int32_t kCompany = 8001;
const char* const kZero = "0.00        ";
const std::vector<std::string> kMergeTables = {"trans", "folio", "receipt", "gstprofile", "tamain"};

// Three in-house guests: 甲 and 乙 in room 101, 丙 in 102, with open postings on folios A and B
// (their Refer names them), folio rows for each, and a company target with its folio A.
class KolvisarDlgTest : public DlgHotelTest {
  protected:
    KolvisarDlgTest() {
        hotel.TransGroup("R", "房费");
        hotel.TransGroup("F", "餐饮");
        hotel.TransGroup("P", "付款");
        hotel.TransCode(10, "房费", "R");
        hotel.TransCode(11, "服务费", "R");
        hotel.TransCode(20, "餐费", "F");
        hotel.TransCode(101, "现金", "P");

        jia = hotel.Stay(hotel.Guest("甲"), "101");
        yi = hotel.Stay(hotel.Guest("乙"), "101");
        bing = hotel.Stay(hotel.Guest("丙"), "102");
        hotel.Posting(jia, 10, "100.00", "A", WithRefer("a1"));
        hotel.Posting(jia, 20, "50.00", "A", WithRefer("a2"));
        hotel.Posting(jia, 101, "30.00", "A", WithRefer("a3"));
        hotel.Posting(yi, 10, "80.00", "A", WithRefer("b1"));
        hotel.Posting(bing, 10, "60.00", "B", WithRefer("c1"));
        hotel.Posting(bing, 20, "5.00", "A", WithRefer("c2"));
        hotel.Folio(jia.GstAcct, "A");
        hotel.Folio(yi.GstAcct, "A");
        hotel.Folio(bing.GstAcct, "A");
        hotel.Folio(bing.GstAcct, "B");
        TargetCompany(kCompany);
    }

    // The references of the listed postings, in grid order.
    static std::vector<std::string> Refs(GridWidget* grid) {
        std::vector<std::string> out;
        for (const std::string& r : Column(grid, kColRefer)) out.push_back(kv::text::Trim(r));
        return out;
    }
    static std::set<std::string> RefSet(GridWidget* grid) {
        std::vector<std::string> refs = Refs(grid);
        return {refs.begin(), refs.end()};
    }
    // The grid row (from 1) whose posting has this reference.
    static long RowOf(GridWidget* grid, const std::string& refer) {
        std::vector<std::string> refs = Refs(grid);
        auto it = std::find(refs.begin(), refs.end(), refer);
        EXPECT_NE(it, refs.end()) << refer;
        return static_cast<long>(it - refs.begin()) + 1;
    }
    std::string Settled(const std::string& refer) {
        return db.Scalar("SELECT settled FROM trans WHERE refer='" + refer + "' AND gstacct<>-1 " +
                         "AND companyacct=-1");
    }

    // The server takes new connections to the test database, or refuses them (PostgreSQL).
    void AcceptConnections(bool on) {
        // From another database: a session cannot refuse connections to its own.
        kvtest::OpenNativePostgres("postgres")
            ->Exec("ALTER DATABASE " + db.Scalar("SELECT current_database()") +
                   (on ? " ALLOW_CONNECTIONS true" : " ALLOW_CONNECTIONS false"));
    }

    StayRef jia, yi, bing;
};

TEST_F(KolvisarDlgTest, OpeningFillsTreeGridsAndPostings) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    EXPECT_EQ(dlg.TargetName(), G("公司甲"));
    RunDialog(dlg, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle().toStdString(), "合帐");
        std::vector<std::string> paths{"全部房间"};
        for (const char* room : {"101", "102"}) {
            paths.push_back(std::string("全部房间/") + room);
            for (const MergeAccount& a : dlg.Accounts())
                if (a.Room == room)
                    paths.push_back(std::string("全部房间/") + room + "/" +
                                    kv::text::Utf8FromGbk(a.GstName));
        }
        QTreeWidget* tree = Tree(w);
        EXPECT_EQ(TreePaths(tree), paths);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "全部房间");
        EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

        EXPECT_EQ(Rows(Grid(w, IDC_GROUP_GRID)), (std::vector<std::vector<std::string>>{
                                                     {"F", "餐饮"}, {"P", "付款"}, {"R", "房费"}}));
        EXPECT_EQ(Rows(Grid(w, IDC_ITEM_GRID)),
                  (std::vector<std::vector<std::string>>{{"1", "10", "房费"},
                                                         {"1", "11", "服务费"},
                                                         {"1", "20", "餐费"},
                                                         {"1", "101", "现金"}}));

        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        EXPECT_EQ(RefSet(postings), (std::set<std::string>{"a1", "a2", "a3", "b1", "c1", "c2"}));
        EXPECT_EQ(Column(postings, kColIndex),
                  (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
        EXPECT_EQ(Column(postings, kColTick), std::vector<std::string>(6, "0"));
        // 丙's postings by folio letter: A before B.
        EXPECT_LT(RowOf(postings, "c2"), RowOf(postings, "c1"));
        std::vector<std::string> a3 = Rows(postings)[RowOf(postings, "a3") - 1];
        EXPECT_EQ(
            std::vector<std::string>(a3.begin(), a3.begin() + kColFolio),
            (std::vector<std::string>{"0", "101   ", "甲", std::to_string(jia.GstAcct),
                                      std::to_string(jia.Register), "未结", "101", "-30.00", "A"}));
        EXPECT_EQ(a3[kColDate - 1], "01/15/2024");

        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), kZero);
        EXPECT_TRUE(Button(w, IDOK)->isEnabled());
        // Once when the root is selected, once at the end: the ticks written by the item fill
        // rebuild nothing.
        EXPECT_EQ(dlg.TEST_TransGridFills(), 2);
    });
    // The arrays go with the window.
    EXPECT_TRUE(dlg.Accounts().empty());
    EXPECT_EQ(dlg.LoadedPostings(), nullptr);
}

TEST_F(KolvisarDlgTest, ItemTicksAndGroupSelectionFilterThePostings) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* groups = Grid(w, IDC_GROUP_GRID);
        GridWidget* items = Grid(w, IDC_ITEM_GRID);
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        int fills = dlg.TEST_TransGridFills();

        ClickCell(items, kItemColTick, 3);  // untick 20 餐费
        EXPECT_EQ(RefSet(postings), (std::set<std::string>{"a1", "a3", "b1", "c1"}));
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);

        ClickCell(groups, kGroupColCode, 3);  // R only
        EXPECT_EQ(Rows(items), (std::vector<std::vector<std::string>>{{"1", "10", "房费"},
                                                                      {"1", "11", "服务费"}}));
        EXPECT_EQ(RefSet(postings), (std::set<std::string>{"a1", "b1", "c1"}));
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);

        ClickCell(groups, kGroupColCode, 1, Qt::ControlModifier);  // R and F
        EXPECT_EQ(Column(items, kItemColCode), (std::vector<std::string>{"10", "11", "20"}));
        EXPECT_EQ(RefSet(postings), (std::set<std::string>{"a1", "a2", "b1", "c1", "c2"}));
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);

        // A rebuild of the items ticks every item again: the header row, and the space bar.
        ClickCell(items, kItemColTick, 1);
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);
        ClickCell(groups, kGroupColCode, 0);
        EXPECT_EQ(Column(items, kItemColTick), std::vector<std::string>(items->RowCount(), "1"));
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);
        ClickCell(items, kItemColTick, 1);
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);
        PressSpace(groups);
        EXPECT_EQ(Column(items, kItemColTick), std::vector<std::string>(items->RowCount(), "1"));
        EXPECT_EQ(dlg.TEST_TransGridFills(), ++fills);
        groups->setFocus();
        QTest::keyClick(groups, Qt::Key_A);  // any other key does nothing
        EXPECT_EQ(dlg.TEST_TransGridFills(), fills);
    });
}

TEST_F(KolvisarDlgTest, ItemButtonsAndTree) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        ClickButton(Button(w, IDC_ITEM_CLEAR));
        EXPECT_EQ(postings->RowCount(), 0);
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), kZero);
        ClickButton(Button(w, IDC_ITEM_ALL));
        EXPECT_EQ(postings->RowCount(), 6);

        ClickTreeNode(Tree(w), "全部房间/102");
        EXPECT_EQ(Refs(postings), (std::vector<std::string>{"c2", "c1"}));
        ClickTreeNode(Tree(w), "全部房间/101/甲");
        EXPECT_EQ(RefSet(postings), (std::set<std::string>{"a1", "a2", "a3"}));
        ClickTreeNode(Tree(w), "全部房间");
        EXPECT_EQ(postings->RowCount(), 6);
    });
}

TEST_F(KolvisarDlgTest, TicksAndTotal) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        const int fills = dlg.TEST_TransGridFills();
        ClickCell(postings, kColTick, RowOf(postings, "a1"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "100.00      ");
        ClickCell(postings, kColTick, RowOf(postings, "a3"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "70.00       ");
        int totals = dlg.TEST_TotalComputations();
        ClickButton(Button(w, IDC_POSTING_ALL));
        EXPECT_EQ(Column(postings, kColTick), std::vector<std::string>(6, "1"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "265.00      ");
        EXPECT_EQ(dlg.TEST_TotalComputations(), ++totals);  // once, not once per row
        ClickButton(Button(w, IDC_POSTING_CLEAR));
        EXPECT_EQ(dlg.TEST_TotalComputations(), ++totals);
        EXPECT_EQ(Column(postings, kColTick), std::vector<std::string>(6, "0"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), kZero);
        EXPECT_EQ(dlg.TEST_TransGridFills(), fills);  // ticks never rebuild the list

        // Refresh rebuilds from memory: unticked, same postings, even with TRANS changed.
        ClickCell(postings, kColTick, 1);
        db.Exec("UPDATE trans SET settled=1");
        ClickButton(Button(w, IDC_REFRESH));
        EXPECT_EQ(dlg.TEST_TransGridFills(), fills + 1);
        EXPECT_EQ(postings->RowCount(), 6);
        EXPECT_EQ(Column(postings, kColTick), std::vector<std::string>(6, "0"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), kZero);
    });
}

TEST_F(KolvisarDlgTest, HeaderClicksSort) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        using V = std::vector<std::string>;
        ClickCell(postings, kColAmount, 0);
        EXPECT_EQ(Column(postings, kColAmount),
                  (V{"-30.00", "5.00", "50.00", "60.00", "80.00", "100.00"}));
        ClickCell(postings, kColAmount, 0);
        EXPECT_EQ(Column(postings, kColAmount),
                  (V{"100.00", "80.00", "60.00", "50.00", "5.00", "-30.00"}));
        ClickCell(postings, kColRoom, 0);
        EXPECT_EQ(Column(postings, kColAmount),
                  (V{"100.00", "80.00", "50.00", "-30.00", "60.00", "5.00"}));
        // Whole rows moved: each row still names its own posting.
        for (long r = 1; r <= postings->RowCount(); ++r) {
            const TransItem& item =
                (*dlg.LoadedPostings())[std::stoul(postings->CellText(kColIndex, r))];
            EXPECT_EQ(kv::text::Trim(item.Refer), kv::text::Trim(postings->CellText(kColRefer, r)));
        }
        // A data cell does not sort.
        V before = Column(postings, kColAmount);
        ClickCell(postings, kColGstName, 2);
        EXPECT_EQ(Column(postings, kColAmount), before);
    });
}

TEST_F(KolvisarDlgTest, MergeAfterSortingMovesTheTickedPostings) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages;
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        ClickCell(postings, kColAmount, 0);
        ClickCell(postings, kColAmount, 0);
        ClickCell(postings, kColTick, RowOf(postings, "a3"));
        ClickCell(postings, kColTick, RowOf(postings, "c1"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "30.00       ");
        AnswerInTurn({"yes", "ok"}, &messages);
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(dlg.TickedDebit(), 60.0);
        EXPECT_EQ(dlg.TickedCredit(), 30.0);
        // The dialog stays open with the moved postings gone and no tick left.
        EXPECT_EQ(QApplication::activeModalWidget(), w);
        EXPECT_EQ(RefSet(postings), (std::set<std::string>{"a1", "a2", "b1", "c2"}));
        EXPECT_EQ(Column(postings, kColTick), std::vector<std::string>(4, "0"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), kZero);
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"确定合帐？", "合帐成功!"}));
    for (const char* moved : {"a3", "c1"}) EXPECT_EQ(Settled(moved), "2") << moved;
    for (const char* kept : {"a1", "a2", "b1", "c2"}) EXPECT_EQ(Settled(kept), "0") << kept;
}

TEST_F(KolvisarDlgTest, NoAnswerAndNothingTickedWriteNothing) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages;
    const std::string before = db.Dump(kMergeTables);
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        AnswerInTurn({"ok"}, &messages);
        ClickButton(Button(w, IDOK));

        const long row = RowOf(postings, "a1");
        ClickCell(postings, kColTick, row);
        AnswerInTurn({"no"}, &messages);
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(postings->CellText(kColTick, row), "1");  // the ticks stay
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "100.00      ");
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"请先选择要合的帐!", "确定合帐？"}));
    EXPECT_EQ(db.Dump(kMergeTables), before);
}

TEST_F(KolvisarDlgTest, FailedMergeReportsAndReloads) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages, details;
    db.Exec("DELETE FROM folio WHERE compacct=" + std::to_string(kCompany));
    const std::string before = db.Dump(kMergeTables);
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        ClickCell(postings, kColTick, RowOf(postings, "a1"));
        AnswerInTurn({"yes", "ok"}, &messages, &details);
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(postings->RowCount(), 6);
        EXPECT_EQ(Column(postings, kColTick), std::vector<std::string>(6, "0"));
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"确定合帐？", "合帐失败!"}));
    // Why, in the cashier's words, as the informative text: the target by account and name.
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[1], "合帐目标 8001 公司甲 没有 A 帐本");
    EXPECT_EQ(db.Dump(kMergeTables), before);
}

TEST_F(KolvisarDlgTest, ReloadFailureAfterTheMergeStillShowsTheOutcome) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "needs a server connection to end";
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::string queryPid;
    {
        CRecordset rs(&query);
        rs.Open(CRecordset::snapshot, "SELECT pg_backend_pid() AS pid");
        rs.GetFieldValue("pid", queryPid);
    }
    std::vector<std::string> messages;
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        ClickCell(postings, kColTick, RowOf(postings, "a1"));
        // The reading connection ends, and cannot be opened again.
        db.Exec("SELECT pg_terminate_backend(" + queryPid + ")");
        AcceptConnections(false);
        AnswerInTurn({"yes", "ok", "ok", "ok"}, &messages);
        ClickButton(Button(w, IDOK));
        AcceptConnections(true);
        // No row is left naming a posting of the old list; the dialog goes on.
        EXPECT_EQ(postings->RowCount(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), w);
        ClickButton(Button(w, IDOK));
    });
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], "确定合帐？");
    EXPECT_EQ(messages[1], "合帐成功!");
    // One clean line, not the driver's lines.
    EXPECT_EQ(messages[2], "数据库操作失败!\n与数据库服务器的连接已断开");
    EXPECT_EQ(messages[3], "请先选择要合的帐!");
    EXPECT_EQ(Settled("a1"), "2");
}

// Another workstation holds the postings (PostgreSQL: an exclusive lock on TRANS; SQLite: an
// exclusive lock on the database) while the dialog opens: the list gives up after the lock
// limit, the box says why, and nothing can be merged from the list that was not loaded.
TEST_F(KolvisarDlgTest, OpeningUnderAHeldLockSaysAnotherWorkstationHoldsTheAccounts) {
    kvtest::ScopedEnv env;
    env.Set("KOLVISAR_LOCK_WAIT_MS", "300");
    ASSERT_TRUE(query.OpenEx(db.ConnectString()));
    CKolvisarDlg dlg(nullptr, G("101,102"));
    auto holder = db.OpenNative();
    holder->Exec(db.backend() == kvtest::Backend::PostgreSQL
                     ? "BEGIN; LOCK TABLE trans IN ACCESS EXCLUSIVE MODE"
                     : "BEGIN EXCLUSIVE");
    std::vector<std::string> messages;
    AnswerInTurn({"ok"}, &messages);
    RunDialog(dlg, [&](QWidget* w) {
        EXPECT_FALSE(Button(w, IDOK)->isEnabled());
        EXPECT_EQ(Grid(w, IDC_POSTING_GRID)->RowCount(), 0);
    });
    holder->Exec("ROLLBACK");
    EXPECT_EQ(
        messages,
        (std::vector<std::string>{"数据库操作失败!\n其他工作站正在使用这些帐户，请稍后再试"}));
}

// The server ends every connection of the dialog. When it takes new ones at once (a restart, a
// terminated session), nothing fails: the preview and the merge open their connections again and
// the merge goes through. When it takes none for a while (it went away), the merge fails saying
// so in one box, and the reload after it adds no second box for the same loss; once the server is
// back, "&R. 刷 新" reads the list again on its connection opened again, and the next merge, on
// its own connection opened again, goes through: the dialog works again without leaving it.
TEST_F(KolvisarDlgTest, AfterTheServerCameBackRefreshAndMergeWorkAgain) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "needs server connections to end";
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages, details;
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        // The sessions end; the server takes new ones at once.
        ClickCell(postings, kColTick, RowOf(postings, "a1"));
        db.TerminateOtherConnections();
        AnswerInTurn({"yes", "ok"}, &messages, &details);
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(postings->RowCount(), 5);

        // The sessions end; the server takes none for a while.
        ClickCell(postings, kColTick, RowOf(postings, "a2"));
        AcceptConnections(false);
        db.TerminateOtherConnections();
        // The question and one box for the failure: the reload after it shows none.
        AnswerInTurn({"yes", "ok"}, &messages, &details);
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(postings->RowCount(), 0);
        AcceptConnections(true);

        ClickButton(Button(w, IDC_REFRESH));
        EXPECT_EQ(postings->RowCount(), 5);
        ClickCell(postings, kColTick, RowOf(postings, "a2"));
        AnswerInTurn({"yes", "ok"}, &messages, &details);
        ClickButton(Button(w, IDOK));
        EXPECT_EQ(postings->RowCount(), 4);
    });
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0], "确定合帐？");
    EXPECT_EQ(messages[1], "合帐成功!");
    EXPECT_EQ(messages[2], "确定合帐？");
    EXPECT_EQ(messages[3], "合帐失败!");
    EXPECT_EQ(details[3], "与数据库服务器的连接已断开");
    EXPECT_EQ(messages[4], "确定合帐？");
    EXPECT_EQ(messages[5], "合帐成功!");
    EXPECT_EQ(Settled("a1"), "2");
    EXPECT_EQ(Settled("a2"), "2");
}

TEST_F(KolvisarDlgTest, DatabaseErrorInAHandlerEndsOnlyThatHandler) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages;
    RunDialog(dlg, [&](QWidget* w) {
        db.Exec("DROP TABLE trncfg");
        AnswerInTurn({"ok"}, &messages);
        ClickCell(Grid(w, IDC_GROUP_GRID), kGroupColCode, 1);
        EXPECT_EQ(Grid(w, IDC_ITEM_GRID)->RowCount(), 0);
        // The filling flag was cleared on the way out: a tick counts again.
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        ClickCell(postings, kColTick, RowOf(postings, "a1"));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "100.00      ");
    });
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("数据库操作失败!\n", 0), 0u) << messages[0];
}

// The cashier reads a heading and the driver's first line without the bracketed names of the
// driver manager and the driver; the statement (a recordless error's context) stays on the trace.
TEST_F(KolvisarDlgTest, AHandlersDatabaseErrorShowsNoStatementText) {
    const char* const statement = "SELECT [Code] FROM [dbo].[TRNCFG] WHERE [Serial]=0";
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages;
    RunDialog(dlg, [&](QWidget* w) {
        db.Exec("DROP TABLE trncfg");
        AnswerInTurn({"ok", "ok"}, &messages);
        ClickCell(Grid(w, IDC_GROUP_GRID), kGroupColCode, 1);
        dlg.RunHandler("group grid click",
                       [&] { throw CDBException(statement, {}); });  // as a driver with no record
    });
    ASSERT_EQ(messages.size(), 2u);
    const std::string heading = "数据库操作失败!\n";
    ASSERT_EQ(messages[0].rfind(heading, 0), 0u) << messages[0];
    const std::string line = messages[0].substr(heading.size());
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(lower.find("trncfg"), std::string::npos) << line;  // the driver's own words
    EXPECT_NE(line.front(), '[') << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(messages[1], "数据库操作失败!");
    for (const std::string& m : messages) EXPECT_EQ(m.find("SELECT"), std::string::npos) << m;
}

TEST_F(KolvisarDlgTest, GroupMergeAndEmptyAccountSet) {
    int32_t group = hotel.Group("旅行团");
    StayOptions member;
    member.GrpAcct = group;
    hotel.Stay(hotel.Guest("孙八"), "202", 2, member);
    hotel.Stay(hotel.Guest("周九"), "201", 4, member);
    HostContext groupHost = host;
    groupHost.TargetAcct = group;
    groupHost.TargetAcctType = kv::codes::kGroupAccount;
    kv::module::ScopedModuleState groupState(groupHost, &update, &query);

    CKolvisarDlg dlg(nullptr, kGroupMarker);
    RunDialog(dlg, [&](QWidget* w) {
        EXPECT_EQ(TreePaths(Tree(w)),
                  (std::vector<std::string>{"全部房间", "全部房间/201", "全部房间/201/",
                                            "全部房间/202", "全部房间/202/"}));
    });

    CKolvisarDlg nobody(nullptr, G("999"));
    RunDialog(nobody, [&](QWidget* w) {
        EXPECT_EQ(TreePaths(Tree(w)), (std::vector<std::string>{"全部房间", "全部房间/999"}));
        EXPECT_EQ(Grid(w, IDC_POSTING_GRID)->RowCount(), 0);
        EXPECT_TRUE(Button(w, IDOK)->isEnabled());
    });
}

TEST_F(KolvisarDlgTest, NodeTextsAreCutTo99BytesWithoutSplittingACharacter) {
    // 1 + 49 two-byte characters = 99 bytes, then one more character.
    std::string roomUtf8 = "1";
    for (int i = 0; i < 50; ++i) roomUtf8 += "房";
    CKolvisarDlg dlg(nullptr, G(roomUtf8));
    RunDialog(dlg, [&](QWidget* w) {
        std::string expected = "全部房间/1";
        for (int i = 0; i < 49; ++i) expected += "房";
        EXPECT_EQ(TreePaths(Tree(w)), (std::vector<std::string>{"全部房间", expected}));
    });
}

}  // namespace

namespace {

// Every progress window that shows while the dialog opens and merges: its texts, and whether
// it was modal to the merge dialog (seen as each shows, however short its work); cancel presses
// its Cancel as soon as it shows.
struct ProgressSeen : QObject {
    std::vector<std::string> labels;  // UTF-8, the first text each window showed
    bool overTheDialog = true;
    bool cancel = false;

    void Watch() { qApp->installEventFilter(this); }
    ~ProgressSeen() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* p = qobject_cast<QProgressDialog*>(watched);
        if (!p || event->type() != QEvent::Show || p->property("kvSeen").toBool()) return false;
        p->setProperty("kvSeen", true);
        labels.push_back(p->labelText().toStdString());
        overTheDialog =
            overTheDialog && p->windowModality() == Qt::WindowModal && p->parentWidget() != nullptr;
        if (cancel) QTimer::singleShot(0, p, [p] { p->cancel(); });
        return false;
    }
};

TEST_F(KolvisarDlgTest, LongWorkShowsProgressAndCancelRollsTheMergeBack) {
    struct Case {
        const char* name;
        std::chrono::milliseconds delay;
        bool cancel;
        const char* tick;  // the one posting ticked, or nullptr for "&S. 全 选"
        std::vector<std::string> messages, detail;  // the detail of the outcome
        const char* mergeLabel;
    };
    // In turn on one hotel: a cancelled merge of all six postings leaves them all, a short
    // merge moves one, a long one the other five.
    const std::vector<Case> cases = {
        // The merge waits for the target folio, which another workstation holds (SQLite: the
        // database), so that the Cancel finds it running.
        {"long work: cancelled",
         std::chrono::milliseconds(0),
         true,
         nullptr,
         {"确定合帐？", "合帐失败!"},
         {"合帐已取消，帐目没有改动"},
         "正在合帐"},
        {"short work: the wait cursor only",
         std::chrono::milliseconds(60000),
         false,
         "a1",
         {"确定合帐？", "合帐成功!"},
         {},
         nullptr},
        {"long work: progress, merged",
         std::chrono::milliseconds(0),
         false,
         nullptr,
         {"确定合帐？", "合帐成功!"},
         {},
         "正在合帐: 0 / 5 笔\n101 甲"},
    };
    kvtest::ScopedEnv env;
    env.Set("KOLVISAR_LOCK_WAIT_MS", "3000");  // SQLite's lock wait ends there, cancelled or not
    update.Reopen();                           // the driver's busy timeout is the connection's
    query.Reopen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = db.Dump(kMergeTables);
        std::unique_ptr<kvtest::NativeDb> holder;
        if (c.cancel) {
            holder = db.OpenNative();
            holder->Exec(db.backend() == kvtest::Backend::PostgreSQL
                             ? "BEGIN; SELECT * FROM folio WHERE compacct = 8001 AND code = 'A' "
                               "FOR UPDATE"
                             : "BEGIN IMMEDIATE");
        }
        kv::dialogs::ProgressWindow::SetDelay(c.delay);
        ProgressSeen seen;
        seen.cancel = c.cancel;
        seen.Watch();
        CKolvisarDlg dlg(nullptr, G("101,102"));
        std::vector<std::string> messages, details;
        RunDialog(dlg, [&](QWidget* w) {
            if (c.tick) {
                GridWidget* postings = Grid(w, IDC_POSTING_GRID);
                ClickCell(postings, kColTick, RowOf(postings, c.tick));
            } else {
                ClickButton(Button(w, IDC_POSTING_ALL));
            }
            AnswerInTurn({"yes", "ok"}, &messages, &details);
            ClickButton(Button(w, IDOK));
        });
        kv::dialogs::ProgressWindow::SetDelay(std::chrono::milliseconds(1000));
        if (holder) holder->Exec("ROLLBACK");
        EXPECT_EQ(messages, c.messages);
        if (!c.detail.empty()) {
            ASSERT_EQ(details.size(), 2u);
            EXPECT_EQ(details[1], c.detail[0]);
        }
        if (c.delay.count() > 0) {
            EXPECT_TRUE(seen.labels.empty()) << seen.labels.front();
            continue;
        }
        // The opening, the merge and the reload after it each showed their progress.
        ASSERT_EQ(seen.labels.size(), 3u) << ::testing::PrintToString(seen.labels);
        EXPECT_EQ(seen.labels[0].rfind("正在读取帐目: 0 / 3 个帐户", 0), 0u) << seen.labels[0];
        EXPECT_EQ(seen.labels[1].rfind(c.mergeLabel, 0), 0u) << seen.labels[1];
        EXPECT_EQ(seen.labels[2].rfind("正在重新读取帐目", 0), 0u) << seen.labels[2];
        EXPECT_TRUE(seen.overTheDialog);
        if (c.cancel)
            EXPECT_EQ(db.Dump(kMergeTables), before);
        else
            for (const char* moved : {"a1", "a2", "a3", "b1", "c1", "c2"})
                EXPECT_EQ(Settled(moved), "2") << moved;
        if (c.cancel) {
            EXPECT_EQ(Settled("a1"), "0");
        }
    }
}

// ---- splits -----------------------------------------------------------------------------------

// The split prompt of the posting grid's current row: `typed` entered in turn, each answered
// with OK (a refusal's box confirmed), the last one closing it with OK, or with Cancel when
// `cancel`. Every box's text goes to *messages.
void Split(QWidget* window, const std::vector<std::string>& typed,
           std::vector<std::string>* messages, bool cancel = false,
           std::string* shownPosting = nullptr, std::string* startText = nullptr) {
    kvtest::WhenModal("133", [=](QWidget* prompt) {
        EXPECT_EQ(prompt->windowTitle().toStdString(), "拆分帐目");
        if (shownPosting) *shownPosting = Text(prompt, 1302);
        auto* edit = prompt->findChild<QLineEdit*>("1301");
        ASSERT_NE(edit, nullptr);
        if (startText) *startText = edit->text().toStdString();
        for (std::size_t i = 0; i < typed.size(); ++i) {
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromStdString(typed[i]));
            const bool last = i + 1 == typed.size();
            if (last && cancel) {
                ClickButton(Button(prompt, IDCANCEL));
                return;
            }
            if (!last) AnswerInTurn({"ok"}, messages);
            ClickButton(Button(prompt, IDOK));
            if (!last) {
                EXPECT_EQ(QApplication::activeModalWidget(), prompt) << typed[i];
            }
        }
    });
    ClickButton(Button(window, IDC_SPLIT));
}

TEST_F(KolvisarDlgTest, ThePromptRefusesWhatIsNoPartOfThePosting) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages;
    std::string posting, start;
    const std::string before = db.Dump(kMergeTables);
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        // No row clicked yet: nothing to split.
        AnswerInTurn({"ok"}, &messages);
        ClickButton(Button(w, IDC_SPLIT));

        // a3, a payment of 30.00 shown -30.00: zero, the sign reversed, more than the amount, a
        // fraction of a cent and no number are refused, and the prompt stays.
        const long row = RowOf(postings, "a3");
        ClickCell(postings, kColGstName, row);
        Split(w, {"0", "30.00", "-30.01", "-10.005", "abc", "-10"}, &messages, false, &posting,
              &start);
        EXPECT_EQ(postings->CellText(kColTick, row), "1");
        EXPECT_EQ(postings->CellText(kColAmount, row), "-10.00");
        EXPECT_EQ(kv::text::Utf8FromGbk(postings->CellText(kColStatus, row)), "拆分");
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "-10.00      ");
        // The listed posting keeps its amount for the merge's re-check.
        EXPECT_EQ((*dlg.LoadedPostings())[std::stoul(postings->CellText(kColIndex, row))].Amount,
                  30.0);

        // Cancel keeps the part; the prompt starts with it.
        std::string again;
        Split(w, {"-5"}, &messages, true, nullptr, &again);
        EXPECT_EQ(again, "-10.00");
        EXPECT_EQ(postings->CellText(kColAmount, row), "-10.00");
    });
    EXPECT_EQ(posting, "帐项 101  a3  金额 -30.00");
    EXPECT_EQ(start, "-30.00");
    const std::string refusal = "拆分金额必须大于0且不超过帐目金额";
    EXPECT_EQ(messages, (std::vector<std::string>{"请先选择要拆分的帐目!", refusal, refusal,
                                                  refusal, refusal, refusal}));
    EXPECT_EQ(db.Dump(kMergeTables), before);
}

TEST_F(KolvisarDlgTest, UntickingClearingRefreshingOrTheFullAmountDropTheSplit) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages;
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        const auto shown = [&](const char* refer) {
            const long row = RowOf(postings, refer);
            return std::vector<std::string>{
                postings->CellText(kColTick, row), postings->CellText(kColAmount, row),
                kv::text::Utf8FromGbk(postings->CellText(kColStatus, row))};
        };
        using V = std::vector<std::string>;
        const struct {
            const char* name;
            std::function<void()> drop;
            V after;  // a1's tick, amount and state
        } kDrops[] = {
            {"the full amount", [&] { Split(w, {"100"}, &messages); }, V{"1", "100.00", "未结"}},
            {"unticked", [&] { ClickCell(postings, kColTick, RowOf(postings, "a1")); },
             V{"0", "100.00", "未结"}},
            {"the ticks cleared", [&] { ClickButton(Button(w, IDC_POSTING_CLEAR)); },
             V{"0", "100.00", "未结"}},
            {"refreshed", [&] { ClickButton(Button(w, IDC_REFRESH)); }, V{"0", "100.00", "未结"}},
        };
        for (const auto& d : kDrops) {
            SCOPED_TRACE(d.name);
            ClickCell(postings, kColGstName, RowOf(postings, "a1"));
            Split(w, {"33.33"}, &messages);
            EXPECT_EQ(shown("a1"), (V{"1", "33.33", "拆分"}));
            EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "33.33       ");
            d.drop();
            EXPECT_EQ(shown("a1"), d.after);
            EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), d.after[0] == "1" ? "100.00      " : kZero);
            for (const TransItem& p : *dlg.LoadedPostings()) EXPECT_EQ(p.Part, 0) << p.Serial;
            if (d.after[0] == "1") ClickCell(postings, kColTick, RowOf(postings, "a1"));
        }
    });
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// A part of a charge and of a payment merged from the dialog: the question counts the parts,
// the rest of each stays listed, open on the guest, and the merge moved the parts only.
TEST_F(KolvisarDlgTest, ASplitMergeMovesThePartsAndListsTheRests) {
    CKolvisarDlg dlg(nullptr, G("101,102"));
    std::vector<std::string> messages, details;
    RunDialog(dlg, [&](QWidget* w) {
        GridWidget* postings = Grid(w, IDC_POSTING_GRID);
        ClickCell(postings, kColRefer, RowOf(postings, "a1"));
        Split(w, {"33.33"}, &messages);
        ClickCell(postings, kColRefer, RowOf(postings, "a3"));
        Split(w, {"-10"}, &messages);
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), "23.33       ");
        AnswerInTurn({"yes", "ok"}, &messages, &details);
        ClickButton(Button(w, IDOK));
        // The rests, listed where the originals were, unticked.
        std::vector<std::pair<std::string, std::string>> listed;
        for (const auto& row : Rows(postings))
            listed.push_back({kv::text::Trim(row[kColRefer - 1]), row[kColAmount - 1]});
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{{"a1", "66.67"},
                                                                            {"a2", "50.00"},
                                                                            {"a3", "-20.00"},
                                                                            {"b1", "80.00"},
                                                                            {"c1", "60.00"},
                                                                            {"c2", "5.00"}}));
        EXPECT_EQ(Text(w, IDC_TOTAL_TEXT), kZero);
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"确定合帐？", "合帐成功!"}));
    ASSERT_FALSE(details.empty());
    EXPECT_NE(details[0].find("已选帐目: 2 笔"), std::string::npos) << details[0];
    EXPECT_NE(details[0].find("借方: 33.33  贷方: 10.00"), std::string::npos) << details[0];
    EXPECT_NE(details[0].find("120.00 -> 96.67"), std::string::npos) << details[0];
    EXPECT_NE(details[0].find("0.00 -> 23.33"), std::string::npos) << details[0];
    EXPECT_EQ(
        db.Scalar("SELECT amount FROM receipt WHERE gstacct = " + std::to_string(jia.GstAcct)),
        db.Scalar("SELECT 23.33"));
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM trans WHERE refer IN ('a1', 'a3') AND settled = 0 "
                        "AND txfrreceipt > 0"),
              "2");
}

}  // namespace
