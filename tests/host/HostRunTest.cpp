// kolvisar-host run as a program: version, help, library errors, the export's arguments, and
// automation scripts against the fixture library's dialog (every action, and the failures).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ctime>
#include <map>

#include "tests/host/HostRun.h"

using kvtest::HostRun;
using kvtest::RunHost;

namespace {

// Runs the fixture library with a script (lines joined), plus extra options.
HostRun RunScript(const QStringList& lines, QStringList extra = {},
                  const std::map<QString, QString>& set = {}) {
    // The folder and the script in it are deleted when dir goes out of scope. That is late enough,
    // because RunHost returns after the host process has ended or its wait has run out.
    QTemporaryDir dir;
    QString path = dir.filePath("walk.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join('\n').toUtf8());
    file.close();
    // extra is a copy of the caller's list, so appending here leaves the caller's options as they
    // were.
    extra << "--library" << KOLVISAR_FIXTURE << "--script" << path;
    return RunHost(extra, set);
}

// The lines of `expected` appear in `out` in this order (other lines may come between).
::testing::AssertionResult InOrder(const QStringList& out, const QStringList& expected) {
    // at is the index in out where the next search starts. With out {a, b, a} and expected {b, a},
    // b is found at 1, the search goes on from 2 and finds a there; expected {b, b} fails, as no
    // second b follows.
    int at = 0;
    for (const QString& line : expected) {
        // Compares whole lines, not parts of them: leading blanks, tabs and a trailing blank, as
        // in "inner: 2 ", must be in the expected text too.
        int found = out.indexOf(line, at);
        if (found < 0) {
            return ::testing::AssertionFailure() << "missing \"" << line.toStdString() << "\" in:\n"
                                                 << out.join('\n').toStdString();
        }
        // Steps past the match, so a line expected twice must have been printed twice. The two
        // "message: 继续?" entries of the long script below rely on this.
        at = found + 1;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Host, VersionComesFromTheLibrary) {
    // RunHost takes the display variables away, so this also shows that --version needs no
    // display. Comparing the complete output shows that the export was not called: the fixture
    // would have printed an "export:" line.
    HostRun r = RunHost({"--library", KOLVISAR_FIXTURE, "--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringList{"version: 9.9 01/02/2003 Fixture.dll"});
}

// The host keeps itself out of core files: what the drivers hold of the password stays there.
TEST(Host, WritesNoCoreFile) {
    // The variable makes the fixture's VersionInfor report the dumpable flag and the core limits
    // (soft, then hard) of the process it is loaded in. The values are therefore those of the
    // running host, not of this test.
    HostRun r =
        RunHost({"--library", KOLVISAR_FIXTURE, "--version"}, {{"KVTEST_REPORT_CORE", "1"}});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The fixture's line comes first because VersionInfor prints and flushes it before it returns
    // the strings from which the host builds its own line.
    EXPECT_EQ(r.out.join('\n').toStdString(),
              "fixture: dumpable 0, core limit 0 0\nversion: 9.9 01/02/2003 Fixture.dll");
}

TEST(Host, HelpDescribesOptionsAndEveryAction) {
    HostRun r = RunHost({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    QString help = r.out.join('\n');
    // Each entry is looked for as a substring. "KOLVISAR_TRACE " keeps its trailing blank because
    // "KOLVISAR_TRACE_ODBC" alone would otherwise satisfy it.
    for (const char* word : {"--library",
                             "--version",
                             "--acct",
                             "--register",
                             "--type",
                             "--folio",
                             "--clerk",
                             "--date",
                             "--script",
                             "dialog ID",
                             "type ID",
                             "select ID",
                             "key ID",
                             "click ID",
                             "tree ID",
                             "cell ID",
                             "tick ID",
                             "rows ID",
                             "answer BUTTON",
                             "expect ID",
                             "expect-trimmed ID",
                             "exactly TEXT, blanks included",
                             "KOLVISAR_SETTINGS",
                             "KOLVISAR_DSN",
                             "KOLVISAR_CONNECT",
                             "KOLVISAR_UID",
                             "KOLVISAR_PWD",
                             "KOLVISAR_TRACE ",
                             "KOLVISAR_TRACE_ODBC",
                             "ODBCINI",
                             "dump ID",
                             "shot FILE",
                             "wait MS",
                             "message: TEXT",
                             "detail: LINE",
                             "script error: line N"}) {
        EXPECT_TRUE(help.contains(word)) << word;
    }
    // Sentences run on across line breaks; a line never begins in the middle of a list.
    const QString flowing = help.simplified();
    EXPECT_TRUE(
        flowing.contains("exit status: 0 the export returned after showing its dialogs; "
                         "1 it returned without opening any"))
        << help.toStdString();
    EXPECT_TRUE(
        flowing.contains("2 bad options, no display, or the library or a symbol is "
                         "missing; 3 the script failed"))
        << help.toStdString();
    // The controls of every dialog, from their templates: id, kind, label.
    EXPECT_TRUE(InOrder(r.out, {"  dialog 129 \"选择合帐的房间\"",
                                "    1002  edit box  房号:",
                                "    1003  list box",
                                "    1012  button    所有团员 (hidden until needed)",
                                "  dialog 130 \"合帐\"",
                                "    1006  grid",
                                "    1001  tree      &1. 房间信息",
                                "    1004  grid      &3.帐项",
                                "          columns: 1 选择 2 帐项 3 描述",
                                "    1005  text      合计:",
                                "    1012  button    &P. 拆 分",
                                "    2     button    &B. 返 回",
                                "  dialog 133 \"拆分帐目\"",
                                "    1302  text",
                                "    1301  edit box  拆分金额:",
                                "  dialog 131 \"合帐记录\"",
                                "    1101  grid      &1. 合帐",
                                "    1103  tick box  当日全部",
                                "    1104  button    &U. 撤销合帐",
                                "  dialog 132 \"撤销合帐\"",
                                "    1201  edit box  撤销原因:"}));
    for (const QString& line : r.out) {
        // front() needs a non-empty string. RunHost splits the output with SkipEmptyParts, so
        // blank lines of the help never get here.
        EXPECT_FALSE(line.front().isDigit()) << line.toStdString();
        // size() counts UTF-16 units, so a Chinese character of the labels counts as one here,
        // though it takes three bytes in the output.
        EXPECT_LE(line.size(), 100) << line.toStdString();
    }
}

TEST(Host, ProblemsBeforeTheCallSayWhatIsWrongAndStatus2) {
    struct Case {
        QStringList args;
        QString says;
    };
    // Both streams are compared in full. The --acct case has no display either, yet it expects the
    // complaint about the number alone, so the options must be checked before the display. The
    // last case gets its error because RunHost removes DISPLAY, WAYLAND_DISPLAY and
    // QT_QPA_PLATFORM and no script is given.
    const Case cases[] = {
        {{"--library", "/nonexistent/libkolvisar.so"},
         "kolvisar-host: cannot load /nonexistent/libkolvisar.so: no such file\n"
         "kolvisar-host: give --library the path of libkolvisar.so (build/library/libkolvisar.so "
         "after ./run build), or leave --library out to use the one built with this host\n"},
        {{"--library", KOLVISAR_EMPTY},
         QString("kolvisar-host: %1 has no symbol KolvisarExport\n").arg(KOLVISAR_EMPTY)},
        {{"--library", KOLVISAR_EMPTY, "--version"},
         QString("kolvisar-host: %1 has no symbol VersionInfor "
                 "(_Z12VersionInforPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_)\n")
             .arg(KOLVISAR_EMPTY)},
        {{"--library", KOLVISAR_FIXTURE, "--acct", "x"},
         "kolvisar-host: --acct wants a 32-bit integer, not x\n"},
        {{"--library", KOLVISAR_FIXTURE},
         "kolvisar-host: no display to show the dialogs on (set DISPLAY, or drive them with "
         "--script)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        HostRun r = RunHost(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, c.says);
        // The fixture's export prints its arguments before anything else, so an empty stdout means
        // that the host stopped before calling it.
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// The export returns nothing; a call that opened no window is one the module refused, and it
// said why on stderr.
TEST(Host, AModuleThatOpensNoDialogGivesStatus1) {
    const QString says =
        "fixture: a warning of Qt's own\n"
        "fixture: not connected\n"
        "kolvisar-host: the module returned without opening a dialog; see the message above "
        "(KOLVISAR_TRACE=1 for details)\n";
    // Type 8 makes the fixture return before it builds its dialog. The offscreen platform has to
    // be set here because there is no script: without it the host would stop with status 2 for
    // want of a display and never reach the export.
    HostRun plain =
        RunHost({"--library", KOLVISAR_FIXTURE, "--type", "8"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err.toStdString(), says.toStdString());

    // With a script as without: the module refused the call; the script's own error goes to
    // stderr, like every script error.
    HostRun scripted = RunScript({"dialog 900"}, {"--type", "8"});
    EXPECT_EQ(scripted.exitCode, 1);
    EXPECT_EQ(scripted.err.toStdString(),
              "fixture: a warning of Qt's own\n"
              "fixture: not connected\n"
              "script error: line 1: the module returned before this action ran\n"
              "kolvisar-host: the module returned without opening a dialog; see the message "
              "above (KOLVISAR_TRACE=1 for details)\n");
}

// Qt's two warnings of every offscreen run (no XDG_RUNTIME_DIR; a message box asking for size
// hints) reach stderr only with the trace on.
TEST(Host, QtsRoutineWarningsOnlyWithTheTrace) {
    // Click 1009 is there for its message box, which sets off the size hint warning; the removed
    // XDG_RUNTIME_DIR sets off the other one. Click 2 then closes the dialog so that the run ends
    // with status 0.
    const QStringList script = {"dialog 900", "click 1009", "answer yes", "click 2"};
    // An empty value removes a variable, so the trace is off here even if the tests themselves
    // were started with KOLVISAR_TRACE set.
    HostRun quiet = RunScript(script, {}, {{"XDG_RUNTIME_DIR", ""}, {"KOLVISAR_TRACE", ""}});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.out.join('\n').toStdString();
    EXPECT_EQ(quiet.err.toStdString(), "");
    for (const char* on : {"1", "yes"}) {
        HostRun traced = RunScript(script, {}, {{"XDG_RUNTIME_DIR", ""}, {"KOLVISAR_TRACE", on}});
        EXPECT_EQ(traced.exitCode, 0);
        EXPECT_TRUE(traced.err.contains("QStandardPaths: XDG_RUNTIME_DIR not set"))
            << traced.err.toStdString();
        EXPECT_TRUE(traced.err.contains("This plugin does not support propagateSizeHints()"))
            << traced.err.toStdString();
    }
}

TEST(Host, PassesTheArgumentsInGbkAndTheDateAsLocalMidnight) {
    std::tm tm{};
    tm.tm_year = 2040 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    // -1 lets mktime work out whether summer time applies on that day. The year counts from 1900
    // and the month from 0, so 2040-01-02 is 140, 0, 2. The host inherits the tests' time zone
    // setting, so both sides mean the same midnight.
    tm.tm_isdst = -1;
    const long long midnight = std::mktime(&tm);
    // The byte counts show which encoding reached the export: 甲A is 2 + 1 = 3 bytes in GBK but 4
    // in UTF-8, and 张三 is 4 against 6. Click 2 cancels the dialog, hence "export: result 2".
    HostRun r = RunScript({"dialog 900", "click 2"},
                          {"--acct", "12", "--register", "34", "--type", "2", "--folio", "甲A",
                           "--clerk", "张三", "--date", "2040-01-02"});
    EXPECT_EQ(r.exitCode, 0) << r.out.join('\n').toStdString();
    EXPECT_TRUE(InOrder(r.out, {QString("export: acct=12 register=34 type=2 folio=甲A(3 bytes) "
                                        "clerk=张三(4 bytes) date=%1")
                                    .arg(midnight),
                                "export: result 2"}));
}

TEST(Host, ScriptDrivesEveryKindOfControl) {
    QTemporaryDir dir;
    const QString shot = dir.filePath("dialog.png");
    // The steps build on each other. The grid starts with row 2 ticked, so ticking row 1 gives
    // "ticks 2 row 1" and clearing row 2 gives "ticks 1 row 2". Ticking row 1 again changes
    // nothing and raises no event, so 1005 keeps its text. tick takes row and state, cell takes
    // column and row, with row 0 the header. Enter in 1002 runs OnOK, which opens dialog 901
    // because the room text is not empty.
    HostRun r = RunScript({
        "# every action against the fixture's dialog",
        "dialog 900",
        "expect 1005 \"\"",
        "select 1003 101 205",
        "expect 1002 101,205",
        "expect 1003 101,205",
        "select 1003 205",
        "expect 1002 205",
        "select 1003",
        "expect 1002 \"\"",
        "tree 1001 全部房间/101/张三",
        "expect 1005 \"tree 全部房间/101/张三\"",
        "expect 1001 全部房间/101/张三",
        "tick 1006 1 1",
        "expect 1005 \"ticks 2 row 1\"",
        "tick 1006 2 0",
        "expect 1005 \"ticks 1 row 2\"",
        "tick 1006 1 1",
        "expect 1005 \"ticks 1 row 2\"",
        "cell 1006 2 0",
        "expect 1005 \"cell 2,0\"",
        "cell 1006 3 2",
        "expect 1005 \"cell 3,2\"",
        "expect-trimmed 1005 \"cell 3,2   \"",
        "rows 1006 1 3",
        "rows 1006",
        "rows 1006 2",
        "dump 1006",
        "dump 1003",
        "dump 1001",
        "click 1009",
        "answer yes",
        "expect 1005 yes",
        "key 1009 space",
        "answer no",
        "expect 1005 no",
        "wait 50",
        "shot " + shot,
        "key 1002 x",
        "expect 1002 x",
        "type 1002 \"102, 房间\"",
        "expect 1002 \"102, 房间\"",
        "key 1002 enter",
        "dialog 901",
        "type 1101 内层文字",
        "click 1",
    });
    EXPECT_EQ(r.exitCode, 0) << r.out.join('\n').toStdString();
    // The grid is dumped after the ticks, so its first column reads 1, 0, 0 where the fill wrote
    // 0, 1, 0. FillGrid writes three of the four columns, which is why each row ends in a tab. The
    // inner dialog's line comes before the export's result because OnOK prints it before it ends
    // the outer dialog.
    EXPECT_TRUE(InOrder(r.out, {
                                   "选择\t房号\t金额\t下标",
                                   "1\t101\t12.50\t",
                                   "0\t102\t-3.00\t",
                                   "0\t205\t7.25\t",
                                   "101",
                                   "102",
                                   "201",
                                   "1001",
                                   "205",
                                   "全部房间",
                                   "全部房间/101",
                                   "全部房间/101/张三",
                                   "全部房间/102",
                                   "message: 继续?",
                                   "detail: 房间 101",
                                   "detail: <b>余额</b> 12.50",
                                   "message: 继续?",
                                   "inner: 1 内层文字",
                                   "export: result 1",
                               }));
    EXPECT_FALSE(r.err.contains("script error"));
    QImage image(shot);
    // A picture that was not written or cannot be read loads as a null image; stopping here tells
    // that apart from one of the wrong size.
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 379);  // dialog units are wider than pixels at 10 points
}

// The rows a handler has just put into a grid reach its view from the event loop; a picture
// taken at once shows them all the same, as a picture taken later does.
TEST(Host, AShotRightAfterAnInputPicturesTheGridsFilled) {
    QTemporaryDir dir;
    const QString early = dir.filePath("early.png"), late = dir.filePath("late.png");
    // Selecting room 102 makes the fixture's handler refill the grid with 6 rows instead of 3. The
    // first shot follows with no wait between, the second after 300 ms in which the event loop can
    // bring the view up to date.
    HostRun r = RunScript({"dialog 900", "tree 1001 全部房间/102", "shot " + early, "wait 300",
                           "shot " + late, "click 2"});
    EXPECT_EQ(r.exitCode, 0) << r.out.join('\n').toStdString();
    QImage before(early), after(late);
    // Both pictures must have loaded before they are compared: two null images are equal, so the
    // comparison below would pass without any picture at all.
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    EXPECT_TRUE(before == after) << "the early picture misses what the grid shows later";
}

TEST(Host, ScriptAnswersMessagesAndUsesTheGroupButton) {
    // Type 1 makes the fixture show button 1012, which is otherwise hidden and cannot be clicked.
    // Click 1 with no room entered brings the message and leaves the dialog open, so the script
    // can go on in window 900 after "answer ok".
    HostRun r = RunScript({"dialog 900", "click 1", "answer ok", "expect 1005 \"\"", "click 1012",
                           "expect 1005 group", "click 2"},
                          {"--type", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.out.join('\n').toStdString();
    EXPECT_TRUE(InOrder(r.out, {"message: 请输入要合帐的房间!", "export: result 2"}));
}

TEST(Host, AFailingActionClosesEveryWindowAndExitsWith3) {
    struct Case {
        const char* name;
        QStringList script;
        QString error;         // on stderr
        QStringList expected;  // on stdout
    };
    // In the nested case the failure closes the inner dialog first, with result 2 and no text,
    // which prints "inner: 2 " with its trailing blank. The fixture's OnOK then carries on and
    // ends the outer dialog with IDOK, so the export reports 1 there and 2 in the other cases. A
    // script that ends too early is reported at its last line.
    const Case cases[] = {
        {"missing control",
         {"dialog 900", "click 4242"},
         "script error: line 2: dialog 900 has no control 4242",
         {"export: result 2"}},
        {"hidden button (not a group target)",
         {"dialog 900", "click 1012"},
         "script error: line 2: button 1012 is hidden",
         {"export: result 2"}},
        {"wrong text in a nested dialog",
         {"dialog 900", "type 1002 101", "click 1", "dialog 901", "expect 1101 wrong"},
         "script error: line 5: control 1101 shows \"\", not \"wrong\"",
         {"inner: 2 ", "export: result 1"}},
        {"trailing blanks count for expect",
         {"dialog 900", "type 1002 \"101  \"", "expect 1002 101"},
         "script error: line 3: control 1002 shows \"101  \", not \"101\"",
         {"export: result 2"}},
        {"a message box is open",
         {"dialog 900", "click 1009", "answer cancel"},
         "script error: line 3: the message box \"继续?\" has no cancel button",
         {"message: 继续?", "export: result 2"}},
        {"unknown list item",
         {"dialog 900", "select 1003 101 999"},
         "script error: line 2: list box 1003 has no item \"999\"",
         {"export: result 2"}},
        {"tick outside the grid",
         {"dialog 900", "tick 1006 9 1"},
         "script error: line 2: grid 1006 has no row 9 (rows: 3)",
         {"export: result 2"}},
        {"script ends with the dialog open",
         {"dialog 900", "type 1002 x"},
         "script error: line 2: the script ended while window 900 is open",
         {"export: result 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun r = RunScript(c.script);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(InOrder(r.out, c.expected));
        // filter() keeps the lines that contain the text, so equality with a list of one means
        // that closing the windows adds no second script error.
        EXPECT_EQ(r.errLines.filter("script error"), QStringList{c.error});
        EXPECT_TRUE(r.out.filter("script error").isEmpty());
    }
}

TEST(Host, ADialogThatRefusesCancelIsStillClosed) {
    // The unknown control makes the script fail, which starts the closing. Type 9 answers the
    // cancel command by showing "refused" and does not end the dialog, so the host has to end it
    // by other means; DoModal still returns 2.
    HostRun r = RunScript({"dialog 900", "click 4242"}, {"--type", "9"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(InOrder(r.errLines, {"script error: line 2: dialog 900 has no control 4242"}));
    EXPECT_TRUE(InOrder(r.out, {"export: result 2"}));
}

TEST(Host, ActionsAfterTheModuleReturnedFail) {
    HostRun r = RunScript({"dialog 900", "click 2", "expect 1002 x"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(InOrder(r.out, {"export: result 2"}));
    // Fixes the line number and that there is one such error, but leaves the rest of the wording
    // open.
    EXPECT_EQ(r.errLines.filter("script error: line 3: ").size(), 1) << r.err.toStdString();
}

TEST(Host, AFaultyScriptNeverCallsTheExport) {
    HostRun r = RunScript({"dialog 900", "frobnicate 1"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "script error: line 2: unknown action \"frobnicate\"\n");
    EXPECT_TRUE(r.out.isEmpty());
}

// A script that cannot be read is reported as such, before the export is called.
TEST(Host, AScriptThatCannotBeReadIsNamed) {
    // Calls RunHost directly because RunScript always writes a script that can be read. The status
    // is that of a failed script, 3, not the 2 of a missing library.
    HostRun r = RunHost({"--library", KOLVISAR_FIXTURE, "--script", "/nonexistent/walk.txt"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err,
              "script error: cannot read the script /nonexistent/walk.txt: No such file or "
              "directory\n");
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(Host, AnActionWaitsTenSecondsForItsWindow) {
    // The fixture opens window 900, so 999 never comes and this test takes the full ten seconds,
    // well inside the 60 that RunHost allows. The error names the window that was active instead,
    // which is then closed with result 2.
    HostRun r = RunScript({"dialog 999"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(InOrder(r.errLines,
                        {"script error: line 1: waited 10 s for dialog 999 (active: window 900)"}));
    EXPECT_TRUE(InOrder(r.out, {"export: result 2"}));
}
