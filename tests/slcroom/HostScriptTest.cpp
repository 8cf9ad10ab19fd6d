// The room selection dialog as the host drives it: kolvisar-host loads libkolvisar.so, calls
// KolvisarExport with its command line and runs an automation script against the dialogs, on
// a small hotel. Each case is a script, its target account and what the host prints.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <fstream>

#include "module/HostContext.h"
#include "platform/db/Database.h"
#include "tests/module/Env.h"
#include "tests/slcroom/RoomHotel.h"
#include "tests/support/TestDatabase.h"

namespace kvtest {
namespace {

struct HostRun {
    // Stays -1 when the host did not end or crashed; no case expects that value, so both fail the
    // exit code check.
    int exitCode = -1;
    QStringList lines;  // stdout, UTF-8
    QString errors;     // stderr
};

struct ScriptCase {
    const char* name;
    int32_t type;
    int32_t acct;
    const char* script;
    int exitCode;
    // Other lines may come between these; only their relative order is checked.
    std::vector<const char*> printed;     // lines the host prints, in this order
    std::vector<const char*> notPrinted;  // lines it must not print
};

const char* const kRoomDump = "1001\n101\n102\n201\n205\n贵宾1";

const ScriptCase kCases[] = {
    {"rooms selected in the list reach the merge dialog",
     kv::codes::kGroupAccount,
     kHotelGroup,
     "dialog 129\n"
     "dump 1003\n"
     "select 1003 101 205\n"
     "expect 1002 101,205\n"
     "click 1\n"
     "dialog 130\n"
     "dump 1001\n"
     "click 2\n",
     0,
     {"1001", "101", "102", "201", "205", "贵宾1", "全部房间/101", "全部房间/101/张三",
      "全部房间/205"},
     {"全部房间/102", "全部房间/201"}},
    {"the group button reaches the merge dialog with every member",
     kv::codes::kGroupAccount,
     kHotelGroup,
     "dialog 129\n"
     "select 1003 101\n"
     "click 1012\n"
     "dialog 130\n"
     "dump 1001\n"
     "click 2\n",
     0,
     {"全部房间/201", "全部房间/205"},
     {"全部房间/101"}},
    {"typed rooms reach the merge dialog without the blanks around them",
     kv::codes::kGuestAccount,
     999,
     "dialog 129\n"
     "type 1002 \"   101,102  \"\n"
     "key 1002 enter\n"
     "dialog 130\n"
     "dump 1001\n"
     "click 2\n",
     0,
     {"全部房间/101/张三", "全部房间/102/李四"},
     {}},
    {"a room without a stay is named and the typed text stays; a full-width comma separates",
     kv::codes::kGroupAccount,
     kHotelGroup,
     "dialog 129\n"
     "type 1002 \"101，9999、208\"\n"
     "click 1\n"
     "answer ok\n"
     "dialog 129\n"
     "expect 1002 \"101，9999、208\"\n"
     "type 1002 \"101，102\"\n"
     "click 1\n"
     "dialog 130\n"
     "dump 1001\n"
     "click 2\n",
     0,
     {"message: 以下房间没有在住客人: 9999, 208", "全部房间/101/张三", "全部房间/102/李四"},
     {}},
    {"the selection replaces typed rooms",
     kv::codes::kGroupAccount,
     kHotelGroup,
     "dialog 129\n"
     "type 1002 999\n"
     "select 1003 102\n"
     "expect 1002 102\n"
     "click 2\n",
     0,
     {},
     {}},
    {"blanks only are refused and the dialog stays",
     kv::codes::kGroupAccount,
     kHotelGroup,
     "dialog 129\n"
     "type 1002 \"    \"\n"
     "click 1\n"
     "answer ok\n"
     "dialog 129\n"
     "type 1002 205\n"
     "click 1\n"
     "dialog 130\n"
     "click 2\n",
     0,
     {"message: 请输入要合帐的房间!"},
     {}},
    {"cancel closes without the merge dialog",
     kv::codes::kGroupAccount,
     kHotelGroup,
     "dialog 129\n"
     "select 1003 101\n"
     "key 1003 escape\n",
     0,
     {},
     {}},
    {"no group button for a guest target",
     kv::codes::kGuestAccount,
     999,
     "dialog 129\n"
     "click 1012\n",
     3,
     {},
     {}},
};

class SlcRoomHostScriptTest : public testing::Test {
  protected:
    void SetUp() override {
        CDatabase builder;
        ASSERT_TRUE(builder.OpenEx(db.ConnectString()));
        BuildSmallHotel(builder);
    }

    HostRun Run(const ScriptCase& c) {
        const std::string script = folder / "script.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the host reads it. The cases share one folder, and each script
        // overwrites the one before.
        std::ofstream(script, std::ios::trunc) << c.script;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Connection settings inherited from the developer's shell would compete with
        // KOLVISAR_CONNECT, so they are removed first. The temporary XDG_CONFIG_HOME keeps
        // settings files in the user's home out of the run, and the offscreen platform lets the
        // dialogs open without a display.
        for (const char* name : {"KOLVISAR_SETTINGS", "KOLVISAR_DSN", "KOLVISAR_UID",
                                 "KOLVISAR_PWD", "KOLVISAR_TRACE"})
            env.remove(name);
        env.insert("KOLVISAR_CONNECT", QString::fromStdString(db.ConnectString()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(folder.path()));
        env.insert("QT_QPA_PLATFORM", "offscreen");

        QProcess host;
        host.setProcessEnvironment(env);
        host.start(KOLVISAR_HOST_PROGRAM,
                   {"--library", KOLVISAR_LIBRARY, "--acct", QString::number(c.acct), "--register",
                    "0", "--type", QString::number(c.type), "--folio", "A", "--clerk", "X",
                    "--date", "2026-12-22", "--script", QString::fromStdString(script)});
        HostRun run;
        // Two minutes cover a whole script. The wait also returns false when the program could not
        // be started; in both cases the run comes back with exit code -1 and no output.
        if (!host.waitForFinished(120000)) {
            host.kill();
            host.waitForFinished();
            ADD_FAILURE() << "the host did not end";
            return run;
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to
        // -1.
        run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        run.lines = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(host.readAllStandardError());
        return run;
    }

    TestDatabase db;
    TempDir folder;
};

TEST_F(SlcRoomHostScriptTest, ScriptsDriveTheRoomSelectionDialog) {
    // The cases share one hotel. Each script that reaches the merge dialog cancels it, so no case
    // changes the rooms and stays the next one relies on.
    for (const ScriptCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const HostRun run = Run(c);
        const std::string output = run.lines.join('\n').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << output << "\n" << run.errors.toStdString();
        qsizetype from = 0;
        for (const char* line : c.printed) {
            // Whole lines are compared, so "全部房间/101" does not match the line of its guest 张三. The
            // search starts after the previous hit, which enforces the order: the "101" of the
            // list dump has to come after "1001".
            const qsizetype at = run.lines.indexOf(QString::fromUtf8(line), from);
            EXPECT_GE(at, 0) << "missing or out of order: " << line << "\n" << output;
            // After a miss the position stays where it was, so one missing line does not make the
            // later ones fail too.
            if (at >= 0) from = at + 1;
        }
        for (const char* line : c.notPrinted)
            EXPECT_FALSE(run.lines.contains(QString::fromUtf8(line))) << line << "\n" << output;
        // Script errors go to stderr.
        const QStringList errors = run.errors.split('\n', Qt::SkipEmptyParts);
        if (c.exitCode == 3) {
            EXPECT_TRUE(errors.filter("script error: line 2:").size() == 1)
                << run.errors.toStdString();
        } else {
            EXPECT_TRUE(errors.filter("script error").isEmpty()) << run.errors.toStdString();
        }
    }
}

}  // namespace
}  // namespace kvtest
