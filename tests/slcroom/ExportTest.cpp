// The export's step 4 with the real dialogs: KolvisarExport's algorithm (kv::module::RunExport)
// with RunRoomSelection, connected through the settings in the environment. The room selection
// dialog hands its text to the real merge dialog (window 130), and whatever the cashier does,
// the export closes both connections before it returns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

#include "dialogs/RunRoomSelection.h"
#include "dialogs/SlcRoomTemplate.h"
#include "module/Export.h"
#include "module/HostContext.h"
#include "platform/ui/Resource.h"
#include "tests/module/Env.h"
#include "tests/slcroom/DialogWidgets.h"
#include "tests/slcroom/RoomHotel.h"
#include "tests/support/ModalDriver.h"

namespace kvtest {
namespace {

using kv::dialogs::IDC_ALL_MEMBERS;

class SlcRoomExportTest : public testing::Test {
  protected:
    // The test body starts with a built hotel and with settings that lead the export to it through
    // KOLVISAR_CONNECT alone. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        // builder is local, so it is destroyed before the test body starts. OtherConnections()
        // counts the sessions other than the one asking, and a connection still open from here
        // would be counted with the export's.
        CDatabase builder;
        ASSERT_TRUE(builder.OpenEx(db.ConnectString()));
        BuildSmallHotel(builder);
        env.CleanSettings(config.path()).Set("KOLVISAR_CONNECT", db.ConnectString());
    }

    // RunExport does not return while a dialog is open, so what the cashier does has to be in
    // `steps`, which runs inside the modal loop. The lambdas may capture the test's locals by
    // reference because those outlive the call.
    static void Export(int32_t acct, int32_t type, const char* folio,
                       std::function<void(QWidget*)> steps) {
        kv::module::ExportArguments args;
        args.targetAcct = acct;
        args.targetRegister = 77;
        args.targetAcctType = type;
        args.targetFolio = folio;
        args.clerk = "clerk";
        args.businessDate = 1797897600;  // 2026-12-22
        // Context object of the timer below: when Export returns, guard is destroyed and Qt drops
        // the pending shot. Without it, the timer of a quick test could fire up to 30 s later and
        // close the dialogs of another test.
        QObject guard;
        QTimer::singleShot(30000, &guard, [] {
            ADD_FAILURE() << "the export's dialogs were still open after 30 s";
            CloseAllModal();
        });
        // Queued before RunExport, because no line after that call runs until the dialogs have
        // closed.
        WhenModal("129", std::move(steps));
        kv::module::RunExport(args, [] { RunRoomSelection(); });
    }

    // Server connections to the test database other than the test's own (PostgreSQL), waiting
    // a little for ended ones to go.
    int OtherConnections(int expected) {
        const std::string sql =
            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
            "pg_backend_pid()";
        // The server drops an ended session from pg_stat_activity a moment after the client closed
        // it, so a single reading could still show 1 where 0 is expected. The count is read again
        // every 20 ms for up to 5 s; the last reading is returned even if it differs, and the
        // caller judges it.
        QElapsedTimer clock;
        clock.start();
        int n = std::stoi(db.Scalar(sql));
        while (n != expected && clock.elapsed() < 5000) {
            QTest::qWait(20);
            n = std::stoi(db.Scalar(sql));
        }
        return n;
    }

    // Members are destroyed in reverse order: the environment goes first, then the settings
    // folder, then the database they point to.
    TestDatabase db;
    TempDir config;
    ScopedEnv env;
};

// The room texts of the merge dialog's tree: every node's text.
QStringList TreeTexts(QWidget* mergeWindow) {
    QStringList texts;
    auto* tree = mergeWindow->findChild<QTreeWidget*>("1001");
    // A missing tree gives an empty list, on which a check that a text is absent would pass by
    // itself. Pair such a check with one for a text that must be present.
    if (!tree) return texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) texts << (*it)->text(0);
    return texts;
}

TEST_F(SlcRoomExportTest, CancelClosesBothConnectionsAndASecondCallHasItsOwnArguments) {
    // The starting values are the opposite of what is expected, so the checks fail if the steps
    // never ran.
    bool sawConnections = false, groupOffered = true;
    int serverConnections = -1;
    Export(11, kv::codes::kGuestAccount, "F1", [&](QWidget* window) {
        sawConnections = UpdateDb() && QueryDb() && UpdateDb() != QueryDb();
        groupOffered = Button(window, IDC_ALL_MEMBERS)->isVisible();
        // Read while the dialog is open: the 2 sessions are the update and the query connection.
        if (db.backend() == Backend::PostgreSQL) serverConnections = OtherConnections(2);
        EXPECT_EQ(Items(RoomList(window)).size(), static_cast<int>(kOccupiedInOrder.size()));
        QTest::keyClick(RoomEdit(window), Qt::Key_Escape);
    });
    EXPECT_TRUE(sawConnections);
    EXPECT_FALSE(groupOffered);
    EXPECT_EQ(UpdateDb(), nullptr);
    EXPECT_EQ(QueryDb(), nullptr);
    if (db.backend() == Backend::PostgreSQL) {
        EXPECT_EQ(serverConnections, 2);
        EXPECT_EQ(OtherConnections(0), 0) << "a connection outlived the call";
    }

    HostContext seen;
    bool reachedMerge = false;
    Export(kHotelGroup, kv::codes::kGroupAccount, "F2", [&](QWidget* window) {
        // A copy taken during the call, so that the checks after it see the arguments of this
        // call, not of the first.
        seen = g_Host;
        groupOffered = Button(window, IDC_ALL_MEMBERS)->isVisible();
        // The click below blocks while window 130 is open, so its steps are queued first. The same
        // order holds wherever a confirmation opens the merge dialog.
        WhenModal("130", [&](QWidget* merge) {
            reachedMerge = true;
            QTest::keyClick(merge, Qt::Key_Escape);
        });
        ClickButton(Button(window, IDC_ALL_MEMBERS));
    });
    EXPECT_EQ(seen.TargetAcct, kHotelGroup);
    EXPECT_EQ(seen.TargetAcctType, kv::codes::kGroupAccount);
    EXPECT_EQ(seen.TargetFolio, "F2");
    EXPECT_TRUE(groupOffered);
    EXPECT_TRUE(reachedMerge);
    EXPECT_EQ(QueryDb(), nullptr);
    if (db.backend() == Backend::PostgreSQL) {
        EXPECT_EQ(OtherConnections(0), 0);
    }
}

TEST_F(SlcRoomExportTest, TypedRoomsReachTheMergeDialogTrimmed) {
    QStringList tree;
    Export(500, kv::codes::kCompanyAccount, "F", [&](QWidget* window) {
        TypeInto(RoomEdit(window), "   101,102  ");
        WhenModal("130", [&](QWidget* merge) {
            // The texts are copied out here because the tree belongs to a window that is gone when
            // Export returns.
            tree = TreeTexts(merge);
            QTest::keyClick(merge, Qt::Key_Escape);
        });
        ClickButton(Button(window, IDOK));
    });
    // contains() compares whole texts, so a node named " 101" with a blank left on it would not
    // count.
    EXPECT_TRUE(tree.contains("101")) << tree.join('|').toStdString();
    EXPECT_TRUE(tree.contains("102")) << tree.join('|').toStdString();
    // The rooms matched their guests, so no blank stayed on a room number.
    EXPECT_TRUE(tree.contains(QString::fromUtf8("张三")) &&
                tree.contains(QString::fromUtf8("李四")))
        << tree.join('|').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a window outlived the call";
}

TEST_F(SlcRoomExportTest, SelectedRoomsAndTheGroupButtonReachTheMergeDialog) {
    QStringList byRooms, byGroup;
    Export(kHotelGroup, kv::codes::kGroupAccount, "F", [&](QWidget* window) {
        // Clicked in the order 205, 101; the edit box shows them in list order, 101,205.
        ClickItem(RoomList(window), "205");
        ClickItem(RoomList(window), "101");
        EXPECT_EQ(RoomEdit(window)->toPlainText(), "101,205");
        WhenModal("130", [&](QWidget* merge) {
            byRooms = TreeTexts(merge);
            QTest::keyClick(merge, Qt::Key_Escape);
        });
        ClickButton(Button(window, IDOK));
    });
    Export(kHotelGroup, kv::codes::kGroupAccount, "F", [&](QWidget* window) {
        // 101 is selected but is not in the group, so its absence from the tree below shows that
        // the button ignores the selection.
        ClickItem(RoomList(window), "101");
        WhenModal("130", [&](QWidget* merge) {
            byGroup = TreeTexts(merge);
            QTest::keyClick(merge, Qt::Key_Escape);
        });
        ClickButton(Button(window, IDC_ALL_MEMBERS));
    });
    QStringList byTypedMarker;
    Export(kHotelGroup, kv::codes::kGroupAccount, "F", [&](QWidget* window) {
        TypeInto(RoomEdit(window), "##########");
        WhenModal("130", [&](QWidget* merge) {
            byTypedMarker = TreeTexts(merge);
            QTest::keyClick(merge, Qt::Key_Escape);
        });
        ClickButton(Button(window, IDOK));
    });
    EXPECT_TRUE(byRooms.contains("101") && byRooms.contains("205"))
        << byRooms.join('|').toStdString();
    // The group's rooms, not the selection.
    EXPECT_TRUE(byGroup.contains("201") && byGroup.contains("205"))
        << byGroup.join('|').toStdString();
    EXPECT_FALSE(byGroup.contains("101")) << byGroup.join('|').toStdString();
    // Compares the whole lists, so the nodes must also come in the same order.
    EXPECT_EQ(byTypedMarker, byGroup) << "typing the marker is the group button";
}

// The merge dialog's construction fails (its reservation read meets a missing table): the
// confirmation ends with the error reported, and the room selection dialog stays open.
TEST_F(SlcRoomExportTest, FailedMergeDialogConstructionLeavesTheRoomDialogOpen) {
    // SetUp has already built the hotel, so the table goes missing just for the export.
    db.Exec("DROP TABLE reservation");
    std::string message;
    bool stayedOpen = false;
    Export(11, kv::codes::kGuestAccount, "F", [&](QWidget* window) {
        TypeInto(RoomEdit(window), "101");
        // Queued before the click, which does not return until the message box has been answered.
        AnswerMessageBox("ok", &message);
        ClickButton(Button(window, IDOK));
        // The message box is closed by now, so the topmost modal window must be the room dialog
        // again.
        stayedOpen = QApplication::activeModalWidget() == window;
        ClickButton(Button(window, IDCANCEL));
    });
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(QueryDb(), nullptr);
}

}  // namespace
}  // namespace kvtest
