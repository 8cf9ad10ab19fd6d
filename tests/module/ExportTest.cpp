// The export's algorithm on a real database, with a step 4 of the test's own that looks at
// the module-wide state while the connections are open.
#include "module/Export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "module/HostContext.h"
#include "platform/db/Database.h"
#include "platform/db/Exception.h"
#include "platform/db/Recordset.h"
#include "platform/text/Amount.h"
#include "platform/text/Format.h"
#include "platform/text/Trace.h"
#include "tests/module/Capture.h"
#include "tests/module/Env.h"
#include "tests/module/Observe.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/UnusedPort.h"

using kv::module::ExportArguments;
using kv::module::RunExport;

namespace {

// Arguments that name an account, for the tests about what comes after them.
ExportArguments AnAccount() {
    ExportArguments args;
    args.targetAcct = 1;
    return args;
}

// What step 4 saw.
struct Seen {
    bool ran = false;
    HostContext host;
    bool bothOpen = false;
    bool distinct = false;
    int updateTimeout = 0, queryTimeout = 0;
    int serverConnections = -1;
    bool hadApplication = false;
};

class ExportTest : public testing::Test {
  protected:
    ExportTest() {
        env.CleanSettings(dir / "config").Set("KOLVISAR_CONNECT", db.ConnectString());
        // The accounts the tests name, each with a profile of every kind.
        for (const char* table : {"gstprofile", "grpprofile", "tamain"})
            db.Exec(std::string("INSERT INTO ") + table +
                    " (acct) VALUES (1), (2), (5), (10), (20), (1201)");
    }

    // Runs the export with a step 4 that records what it sees and uses both connections.
    Seen Run(const ExportArguments& args, const std::function<void()>& extra = {}) {
        Seen seen;
        RunExport(args, [&] {
            seen.ran = true;
            seen.host = g_Host;
            CDatabase* update = UpdateDb();
            CDatabase* query = QueryDb();
            seen.bothOpen = update && query && update->IsOpen() && query->IsOpen();
            seen.distinct = update != query;
            if (!seen.bothOpen) return;
            seen.updateTimeout = update->GetQueryTimeout();
            seen.queryTimeout = query->GetQueryTimeout();
            seen.serverConnections = kvtest::OtherConnections(db);
            seen.hadApplication = qobject_cast<QApplication*>(QCoreApplication::instance());
            update->ExecuteSQL("DELETE FROM [dbo].[TRANS] WHERE [Serial]=0");
            CRecordset rooms(query);
            rooms.Open(CRecordset::snapshot, "SELECT count(*) AS n FROM [dbo].[Room]");
            std::string n;
            rooms.GetFieldValue("n", n);
            rooms.Close();
            if (extra) extra();
        });
        return seen;
    }

    kvtest::TestDatabase db;
    kvtest::TempDir dir;
    kvtest::ScopedEnv env;
};

TEST_F(ExportTest, StoresArgumentsAndOpensBothConnectionsForTheDialogs) {
    ExportArguments args;
    args.targetAcct = 1201;
    args.targetRegister = 88;
    args.targetAcctType = kv::codes::kGuestAccount;
    args.targetFolio = "F0001";
    args.clerk = "\xD5\xC5\xC8\xFD";  // 张三
    args.businessDate = 4102444800;   // 2100-01-01 00:00 UTC: beyond 2038
    Seen seen = Run(args);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.host.TargetAcct, 1201);
    EXPECT_EQ(seen.host.TargetRegister, 88);
    EXPECT_EQ(seen.host.TargetAcctType, 0);
    EXPECT_EQ(seen.host.TargetFolio, "F0001");
    EXPECT_EQ(seen.host.Clerk, "\xD5\xC5\xC8\xFD");
    EXPECT_EQ(seen.host.BusinessDate, CTime(4102444800));
    EXPECT_TRUE(seen.bothOpen);
    EXPECT_TRUE(seen.distinct);
    EXPECT_EQ(seen.updateTimeout, kv::module::kQueryTimeoutSeconds);
    EXPECT_EQ(seen.queryTimeout, 300);
    EXPECT_TRUE(seen.hadApplication);
    if (db.backend() == kvtest::Backend::PostgreSQL) {
        EXPECT_EQ(seen.serverConnections, 2);
    }

    // Step 5 happened: no connection is left, and the context keeps the call's values.
    EXPECT_EQ(UpdateDb(), nullptr);
    EXPECT_EQ(QueryDb(), nullptr);
    kvtest::ExpectServerConnections(db, 0);
    EXPECT_EQ(g_Host.TargetAcct, 1201);
    EXPECT_EQ(g_Host.Clerk, "\xD5\xC5\xC8\xFD");
}

// The trace names what each connection reached, and never the password.
TEST_F(ExportTest, EachConnectionIsTracedWithWhatItReachedWithoutThePassword) {
    const bool pg = db.backend() == kvtest::Backend::PostgreSQL;
    env.Set("KOLVISAR_TRACE", "1");
    kvtest::CapturedOutput output;
    EXPECT_TRUE(Run(AnAccount()).ran);
    const std::string text = output.Text();
    const std::string target =
        "connection string '" + kv::trace::RedactConnectString(db.ConnectString()) + "': ";
    const std::string reached = pg ? "DBMS PostgreSQL " : "DBMS SQLite ";
    const std::string dialect = pg ? ", dialect PostgreSQL\n" : ", dialect SQLite\n";
    for (const char* name : {"UpdateDb", "QueryDb"}) {
        SCOPED_TRACE(name);
        const std::string line =
            "kolvisar: KolvisarExport: " + std::string(name) + " connected to " + target + reached;
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        const std::string rest = text.substr(at, text.find('\n', at) - at + 1);
        EXPECT_NE(rest.find(", driver "), std::string::npos) << rest;
        EXPECT_NE(rest.find(dialect), std::string::npos) << rest;
    }
    if (pg) {
        EXPECT_EQ(text.find(kvtest::PgServer::FromEnvironment().password), std::string::npos);
    }
}

TEST_F(ExportTest, TwoCallsInARowEachSeeOnlyTheirOwnArgumentsAndConnections) {
    ExportArguments first;
    first.targetAcct = 1;
    first.targetRegister = 11;
    first.targetAcctType = kv::codes::kGroupAccount;
    first.targetFolio = "FIRST";
    first.clerk = "ONE";
    first.businessDate = 1000;
    ExportArguments second;  // null texts are empty texts
    second.targetAcct = 2;
    second.targetAcctType = 77;  // not validated: a special account
    second.businessDate = 2000;

    Seen a = Run(first);
    kvtest::ExpectServerConnections(db, 0);
    Seen b = Run(second);
    ASSERT_TRUE(a.ran && b.ran);
    EXPECT_EQ(a.host.TargetFolio, "FIRST");
    EXPECT_EQ(a.host.TargetAcctType, 1);
    EXPECT_EQ(b.host.TargetAcct, 2);
    EXPECT_EQ(b.host.TargetRegister, 0);
    EXPECT_EQ(b.host.TargetAcctType, 77);
    EXPECT_EQ(b.host.TargetFolio, "");
    EXPECT_EQ(b.host.Clerk, "");
    EXPECT_EQ(b.host.BusinessDate, CTime(2000));
    EXPECT_TRUE(a.bothOpen && b.bothOpen);
    if (db.backend() == kvtest::Backend::PostgreSQL) {
        EXPECT_EQ(a.serverConnections, 2);
        EXPECT_EQ(b.serverConnections, 2);  // the first call's pair is gone
        EXPECT_EQ(kvtest::SettledOtherConnections(db, 0), 0);
    }
}

TEST_F(ExportTest, WhatEscapesTheDialogsIsCaughtAndBothConnectionsAreReleased) {
    env.Set("KOLVISAR_TRACE", "1");
    const std::function<void()> throws[] = {
        [] {
            throw CDBException("Requery", {{"HY000", 7, "first record"}, {"01000", 8, "second"}});
        },
        [] { throw std::runtime_error("plain failure"); },
        [] { throw 42; },
    };
    const char* expected[] = {"second", "plain failure", "unknown exception"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i]);
        kvtest::CapturedOutput output;
        Seen seen = Run(AnAccount(), throws[i]);
        std::string text = output.Text();
        EXPECT_TRUE(seen.ran);
        EXPECT_NE(text.find(expected[i]), std::string::npos) << text;
        EXPECT_EQ(UpdateDb(), nullptr);
        EXPECT_EQ(QueryDb(), nullptr);
        kvtest::ExpectServerConnections(db, 0);
    }
}

// A connection that cannot be opened ends the call before the dialogs, with one line for the
// user and the driver's records on the trace, and the password nowhere.
TEST_F(ExportTest, FailureToConnectReturnsWithoutTheDialogs) {
    const std::string secret = "hunter2-Zq9";
    std::string badConnect = "Driver=/nonexistent/libnodriver.so;Database=/nowhere";
    if (db.backend() == kvtest::Backend::PostgreSQL) {
        // The server refuses the login: the real password replaced by a wrong one.
        kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
        badConnect = db.ConnectString();
        badConnect.replace(badConnect.find("Password=" + pg.password), 9 + pg.password.size(),
                           "Password=" + secret);
    }
    // What to do: for a refused password, where it was given; otherwise the settings.
    const std::string advice = db.backend() == kvtest::Backend::PostgreSQL
                                   ? "\nkolvisar: the server refused the password given in "
                                     "KOLVISAR_PWD for the login of the connection string: "
                                     "correct it there (or the login, as \"uid =\" in the "
                                     "settings file " +
                                         dir / "config/kolvisar/kolvisar.conf" +
                                         " or in KOLVISAR_UID)\n"
                                   : "; check the connection settings (KOLVISAR_DSN, ";
    env.Set("KOLVISAR_CONNECT", badConnect).Set("KOLVISAR_PWD", secret);
    for (const char* trace : {"1", "0"}) {
        SCOPED_TRACE(std::string("trace ") + trace);
        env.Set("KOLVISAR_TRACE", trace);
        kvtest::CapturedOutput output;
        ExportArguments args;
        args.targetAcct = 5;
        Seen seen = Run(args);
        std::string text = output.Text();
        EXPECT_FALSE(seen.ran);
        EXPECT_EQ(g_Host.TargetAcct, 5);  // step 1 came first
        EXPECT_EQ(UpdateDb(), nullptr);
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_NE(text.find("kolvisar: cannot connect to connection string '"), std::string::npos)
            << text;
        EXPECT_NE(text.find(advice), std::string::npos) << text;
        // The trace gives every diagnostic record, as "[SQLSTATE] (native N) message"; the
        // user's lines never carry the driver manager's names.
        EXPECT_EQ(text.find("] (native ") != std::string::npos, std::string(trace) == "1") << text;
        if (std::string(trace) == "0") {
            EXPECT_EQ(text.find("[unixODBC]"), std::string::npos) << text;
        }
        // Whole lines, trace and advice alike: a driver's message of several lines, and the
        // advice under the reason, each line with its own prefix.
        for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
            EXPECT_EQ(text.compare(at, 10, "kolvisar: "), 0) << text.substr(at, 80);
    }
}

// The trace's lines are whole lines: psqlODBC's message of two lines ("... Connection refused",
// "\tIs the server running ..."), and the reason and the advice of a call that ends, each a
// line of its own with the prefix.
TEST_F(ExportTest, TraceLinesAreWholeLines) {
    const std::string port = std::to_string(kvtest::UnusedPort());
    env.Set("KOLVISAR_CONNECT", std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER +
                                    ";Servername=127.0.0.1;Port=" + port + ";CommLog=0")
        .Set("KOLVISAR_TRACE", "1");
    kvtest::CapturedOutput output;
    EXPECT_FALSE(Run(AnAccount()).ran);
    const std::string text = output.Text();
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
        EXPECT_EQ(text.compare(at, 10, "kolvisar: "), 0) << text.substr(at, 80);
    EXPECT_NE(text.find("\nkolvisar: \tIs the server running"), std::string::npos) << text;
    EXPECT_NE(text.find("port " + port +
                        " failed: Connection refused\nkolvisar: KolvisarExport: "
                        "is the PostgreSQL server running on 127.0.0.1, port " +
                        port),
              std::string::npos)
        << text;
}

// A data source whose Username is a real login: the module still sends UID=SA, and the
// refusal says so, and where a PostgreSQL password can come from.
TEST_F(ExportTest, TheDefaultLoginOverridesTheDataSourcesUsernameAndIsNamed) {
    if (db.backend() != kvtest::Backend::PostgreSQL) GTEST_SKIP() << "SQLite has no logins";
    kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
    const std::string odbcIni = dir / "odbc.ini";
    kvtest::WriteFile(odbcIni, std::string("[hotelpg]\nDriver = ") + KOLVISAR_PG_ODBC_DRIVER +
                                   "\nServername = " + pg.host + "\nPort = " + pg.port +
                                   "\nDatabase = " + db.Name() + "\nUsername = " + pg.user +
                                   "\nCommLog = 0\n");
    env.Unset("KOLVISAR_CONNECT")
        .Set("KOLVISAR_DSN", "hotelpg")
        .Set("ODBCINI", odbcIni)
        .Set("KOLVISAR_PWD", pg.password);
    kvtest::CapturedOutput output;
    EXPECT_FALSE(Run(AnAccount()).ran);
    const std::string err = output.Err();
    EXPECT_EQ(err.rfind("kolvisar: cannot connect to data source 'hotelpg' as UID=SA: ", 0), 0u)
        << err;
    EXPECT_NE(err.find("\nkolvisar: the server refused the password given in KOLVISAR_PWD for "
                       "the login UID=SA (the default; it overrides a Username of the data "
                       "source): correct it there (or the login, as \"uid =\" in the settings "
                       "file " +
                       dir / "config/kolvisar/kolvisar.conf" + " or in KOLVISAR_UID)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find(pg.password), std::string::npos);

    // With the login named, the same data source connects.
    env.Set("KOLVISAR_UID", pg.user);
    EXPECT_TRUE(Run(AnAccount()).ran);
}

// A data source that no odbc.ini defines: the two lines say which files unixODBC read
// (ODBCINI's, the system's) and how to name another.
TEST_F(ExportTest, AnUnknownDataSourceSaysWhereDataSourcesAreDefined) {
    const std::string odbcIni = dir / "odbc.ini";
    kvtest::WriteFile(odbcIni, "[elsewhere]\nDriver=/nonexistent.so\n");
    env.Unset("KOLVISAR_CONNECT").Set("KOLVISAR_DSN", "nosuchhotel").Set("ODBCINI", odbcIni);
    kvtest::CapturedOutput output;
    EXPECT_FALSE(Run(AnAccount()).ran);
    EXPECT_EQ(output.Err(),
              "kolvisar: cannot connect to data source 'nosuchhotel' as UID=SA: Data source name "
              "not found "
              "and no default driver specified\n"
              "kolvisar: no data source 'nosuchhotel' is defined in " +
                  odbcIni +
                  " (ODBCINI) or /etc/odbc.ini (the system's): define it there, name another "
                  "with KOLVISAR_DSN or \"dsn =\" in the settings file " +
                  dir / "config/kolvisar/kolvisar.conf" +
                  ", or give a whole connection string with KOLVISAR_CONNECT or \"connect =\" "
                  "there\n");
    kvtest::ExpectServerConnections(db, 0);
}

// A password the test server refuses, given in each of the places a password comes from: the
// advice names the one it came from, and a login with no password at all where to give one.
// The password itself appears nowhere.
TEST_F(ExportTest, ARefusedPasswordIsNamedWhereItWasGiven) {
    if (db.backend() != kvtest::Backend::PostgreSQL) GTEST_SKIP() << "SQLite has no logins";
    const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
    const std::string wrong = "not-" + pg.password, home = dir / "home";
    const std::string odbcIni = dir / "odbc.ini", settingsFile = dir / "kolvisar.conf";
    const std::string dataSource = std::string("Driver = ") + KOLVISAR_PG_ODBC_DRIVER +
                                   "\nServername = " + pg.host + "\nPort = " + pg.port +
                                   "\nDatabase = " + db.Name() + "\nCommLog = 0\n";
    kvtest::WriteFile(odbcIni, "[hotelpg]\n" + dataSource + "[ownpassword]\n" + dataSource +
                                   "Password = " + wrong + "\n");
    kvtest::WriteFile(settingsFile, "pwd = " + wrong + "\n", 0600);
    std::filesystem::create_directories(home);
    kvtest::WriteFile(home + "/.pgpass",
                      pg.host + ":" + pg.port + ":*:" + pg.user + ":" + wrong + "\n", 0600);
    const std::string connect = std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER +
                                ";Servername=" + pg.host + ";Port=" + pg.port +
                                ";Database=" + db.Name() + ";CommLog=0;Password=" + wrong;
    const std::string login = " for the login UID=" + pg.user +
                              ": correct it there (or the login, "
                              "as \"uid =\" in the settings file ";
    struct Case {
        const char* name;
        std::map<std::string, std::string> set;  // "" unsets
        std::string says;                        // the advice line
    };
    const Case cases[] = {
        {"KOLVISAR_PWD",
         {{"KOLVISAR_PWD", wrong}},
         "the server refused the password given in KOLVISAR_PWD" + login +
             dir / "config/kolvisar/kolvisar.conf or in KOLVISAR_UID)"},
        {"the settings file",
         {{"KOLVISAR_SETTINGS", settingsFile}},
         "the server refused the password given as \"pwd =\" in the settings file " + settingsFile +
             login + settingsFile + " or in KOLVISAR_UID)"},
        {"the connection string",
         {{"KOLVISAR_DSN", ""}, {"KOLVISAR_CONNECT", connect}},
         "the server refused the password given as the password of the connection string "
         "(KOLVISAR_CONNECT)" +
             login + dir / "config/kolvisar/kolvisar.conf or in KOLVISAR_UID)"},
        {"the data source",
         {{"KOLVISAR_DSN", "ownpassword"}},
         "the server refused the password given as Password of the data source 'ownpassword' "
         "(in " +
             odbcIni + ")" + login + dir / "config/kolvisar/kolvisar.conf or in KOLVISAR_UID)"},
        {"libpq's password file",
         {{"HOME", home}},
         "the server refused the password given in " + home + "/.pgpass (libpq's password file)" +
             login + dir / "config/kolvisar/kolvisar.conf or in KOLVISAR_UID)"},
        {"PGPASSWORD",
         {{"PGPASSWORD", wrong}},
         "the server refused the password given in PGPASSWORD (read by libpq)" + login +
             dir / "config/kolvisar/kolvisar.conf or in KOLVISAR_UID)"},
        {"none",
         {},
         "the server wants a password for the login UID=" + pg.user +
             " and none was given: give it as \"pwd =\" in the settings file " +
             dir / "config/kolvisar/kolvisar.conf (mode 600), in KOLVISAR_PWD or in " +
             dir / "elsewhere/.pgpass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ScopedEnv caseEnv;
        caseEnv.Unset("KOLVISAR_CONNECT")
            .Set("KOLVISAR_DSN", "hotelpg")
            .Set("KOLVISAR_UID", pg.user)
            .Set("ODBCINI", odbcIni)
            .Set("HOME", dir / "elsewhere")
            .Unset("PGPASSWORD")
            .Unset("PGPASSFILE");
        for (const auto& [name, value] : c.set) {
            if (value.empty())
                caseEnv.Unset(name);
            else
                caseEnv.Set(name, value);
        }
        kvtest::CapturedOutput output;
        EXPECT_FALSE(Run(AnAccount()).ran);
        const std::string err = output.Err();
        EXPECT_NE(err.find("\nkolvisar: " + c.says + "\n"), std::string::npos) << err;
        EXPECT_EQ(err.find(wrong), std::string::npos) << err;
    }
}

// A database without the hotel's tables (or with a Room table that is not the hotel's) ends
// the call before any dialog, with one line: the first dialog would otherwise fail with its
// whole statement on the cashier's screen.
TEST_F(ExportTest, ADatabaseWithoutTheHotelTablesOpensNoDialog) {
    const bool pg = db.backend() == kvtest::Backend::PostgreSQL;
    const std::string target =
        "connection string '" + kv::trace::RedactConnectString(db.ConnectString()) + "'";
    struct Case {
        const char* name;
        std::string change;
        std::string says;
    };
    const Case cases[] = {
        {"no Room table", pg ? "DROP TABLE dbo.room CASCADE" : "DROP TABLE Room",
         "kolvisar: " + target +
             " has no hotel tables (Room): create them with schema/create-hotel, or point the "
             "settings at the hotel database (KOLVISAR_DSN, "},
        {"a Room table of another kind",
         pg ? "CREATE TABLE dbo.room (x INTEGER)" : "CREATE TABLE Room (x INTEGER)",
         "kolvisar: cannot read the hotel tables of " + target + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.Exec(c.change);
        kvtest::CapturedOutput output;
        Seen seen = Run(AnAccount());
        std::string err = output.Err();
        EXPECT_FALSE(seen.ran);
        EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.find("SELECT"), std::string::npos) << err;
        EXPECT_EQ(UpdateDb(), nullptr);
        EXPECT_EQ(QueryDb(), nullptr);
        kvtest::ExpectServerConnections(db, 0);
    }
}

// Arguments that name no account or no day end the call before anything is opened, and a target
// account without a profile of its kind before a dialog opens, with one line on stderr; a
// negative account kind with a real account is a special account.
TEST_F(ExportTest, ArgumentsThatNameNoAccountOrDayOpenNothing) {
    struct Case {
        int32_t acct, kind;
        int64_t date;
        const char* says;  // empty: accepted
    };
    const Case cases[] = {
        {0, 0, 0, "kolvisar: the host named no account to merge into (target account 0)"},
        {-1, 2, 0, "kolvisar: the host named no account to merge into (target account -1)"},
        {INT32_MIN, 1, 0, "(target account -2147483648)"},
        {5, 0, INT64_MAX,
         "kolvisar: the business date 9223372036854775807 (seconds since 1970) "
         "is outside the years 1900 to 9999"},
        {5, 0, 253402300800LL, "is outside the years 1900 to 9999"},  // 10000-01-01
        {5, 0, -2208988801LL, "is outside the years 1900 to 9999"},   // 1899-12-31 23:59:59
        {5, 0, INT64_MIN, "is outside the years 1900 to 9999"},
        {5, -1, 253402300799LL, ""},  // 9999-12-31 23:59:59, a special account
        {1, 0, -2208988800LL, ""},    // 1900-01-01
        // An account without the profile of its kind: connected, then refused.
        {9999, 1, 0,
         "kolvisar: the target account 9999 (kind 1) does not exist: no row of GrpProfile has "
         "Acct 9999; no dialog was opened"},
        {9999, 0, 0, "no row of GstProfile has Acct 9999"},
        {9999, 3, 0, "no row of TaMain has Acct 9999"},
        {9999, -1, 0, "no row of TaMain has Acct 9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.acct) + " " + std::to_string(c.date));
        ExportArguments args;
        args.targetAcct = c.acct;
        args.targetAcctType = c.kind;
        args.businessDate = c.date;
        kvtest::CapturedOutput output;
        Seen seen = Run(args);
        std::string err = output.Err();
        EXPECT_EQ(seen.ran, *c.says == 0) << err;
        if (*c.says) {
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            kvtest::ExpectServerConnections(db, 0);
        }
        EXPECT_EQ(UpdateDb(), nullptr);
    }
}

TEST_F(ExportTest, RefusedSettingsFileIsNotConnected) {
    const std::string newDb = dir / "would-be-created.db";
    kvtest::WriteFile(dir / "kolvisar.conf",
                      std::string("connect = Driver=") + KOLVISAR_SQLITE_ODBC_DRIVER +
                          ";Database=" + newDb + "\npwd = hunter2\n",
                      0644);
    env.Unset("KOLVISAR_CONNECT").Set("KOLVISAR_SETTINGS", dir / "kolvisar.conf");
    kvtest::CapturedOutput output;
    Seen seen = Run(AnAccount());
    std::string err = output.Err();
    EXPECT_FALSE(seen.ran);
    EXPECT_FALSE(std::filesystem::exists(newDb));  // sqliteodbc would have created it
    EXPECT_NE(err.find("group or other users can access it"), std::string::npos) << err;
    EXPECT_NE(err.find("not connected"), std::string::npos) << err;
    EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;

    // Private, the file is read; the database it names does not exist, and is not made.
    chmod((dir / "kolvisar.conf").c_str(), 0600);
    kvtest::CapturedOutput again;
    EXPECT_FALSE(Run(AnAccount()).ran);
    EXPECT_FALSE(std::filesystem::exists(newDb));
    EXPECT_NE(again.Err().find("the SQLite database " + newDb + " does not exist"),
              std::string::npos);
}

// A mistyped Database= of an SQLite data source or connection string: sqliteodbc would make
// an empty database there. The call says which file is missing or empty and leaves it so.
TEST_F(ExportTest, AMissingOrEmptySqliteFileIsNamedAndNotCreated) {
    if (db.backend() != kvtest::Backend::SQLite) GTEST_SKIP() << "SQLite's driver only";
    const std::string missing = dir / "typo.db", empty = dir / "empty.db";
    kvtest::WriteFile(empty, "");
    const std::string odbcIni = dir / "odbc.ini";
    kvtest::WriteFile(odbcIni, std::string("[missing]\nDriver = ") + KOLVISAR_SQLITE_ODBC_DRIVER +
                                   "\nDatabase = " + missing + "\n[empty]\nDriver = " +
                                   KOLVISAR_SQLITE_ODBC_DRIVER + "\nDatabase = " + empty + "\n");
    env.Set("ODBCINI", odbcIni);
    struct Case {
        const char* dsn;
        std::string connect, path, says;
    };
    const Case cases[] = {
        {"missing", "", missing,
         "kolvisar: cannot connect to data source 'missing': the SQLite "
         "database " +
             missing + " does not exist\n"},
        {"empty", "", empty,
         "kolvisar: cannot connect to data source 'empty': the SQLite "
         "database " +
             empty + " is empty (0 bytes): it holds no hotel tables\n"},
        {"", std::string("Driver=") + KOLVISAR_SQLITE_ODBC_DRIVER + ";Database={" + missing + "}",
         missing, "kolvisar: cannot connect to connection string 'Driver="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (*c.dsn)
            env.Unset("KOLVISAR_CONNECT").Set("KOLVISAR_DSN", c.dsn);
        else
            env.Unset("KOLVISAR_DSN").Set("KOLVISAR_CONNECT", c.connect);
        kvtest::CapturedOutput output;
        EXPECT_FALSE(Run(AnAccount()).ran);
        const std::string err = output.Err();
        EXPECT_EQ(err.rfind(c.says, 0), 0u) << err;
        EXPECT_NE(err.find("\nkolvisar: check Database= of the data source (odbc.ini) or of the "
                           "connection string, or create the hotel there with "
                           "schema/create-hotel --sqlite " +
                           c.path + "\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(std::filesystem::exists(missing), false);
        EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    }
}

TEST_F(ExportTest, ACallDuringACallChangesNothing) {
    ExportArguments outer;
    outer.targetAcct = 10;
    bool innerRan = false;
    int acctAfterInner = 0;
    Seen seen = Run(outer, [&] {
        ExportArguments inner;
        inner.targetAcct = 20;
        RunExport(inner, [&] { innerRan = true; });
        acctAfterInner = g_Host.TargetAcct;
        EXPECT_NE(UpdateDb(), nullptr);
    });
    EXPECT_TRUE(seen.ran);
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(acctAfterInner, 10);
    EXPECT_TRUE(Run(AnAccount()).ran);  // and the next call runs again
}

// A locale whose decimal separator is ',' (de_DE), compiled into a private folder; "" when the
// locale sources are not installed.
std::string CommaLocale(const kvtest::TempDir& dir) {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return "";
    std::string cmd = "localedef -i de_DE -f UTF-8 " + dir.path() + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return "";
    return "de_DE.UTF-8";
}

// The host (or the QApplication it makes) may run under a locale with a decimal comma;
// amounts inside the call are still read and written with a point.
TEST_F(ExportTest, AmountsUseTheDecimalPointWhateverTheHostLocale) {
    kvtest::TempDir locales;
    const std::string name = CommaLocale(locales);
    if (name.empty()) GTEST_SKIP() << "no de_DE locale source to build a decimal-comma locale";
    env.Set("LOCPATH", locales.path());
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    ASSERT_EQ(kv::text::Format("%.2lf", 1234.5), "1234,50");  // the fault amounts must not see

    double read = 0;
    std::string written;
    Seen seen = Run(AnAccount(), [&] {
        read = kv::text::ReadAmount("12.50       ");
        written = kv::text::FormatAmount(1234.5);
    });
    const std::string after = kv::text::FormatAmount(1234.5);
    const std::string hostAfter = kv::text::Format("%.2lf", 1234.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(seen.ran);
    EXPECT_EQ(read, 12.5);
    EXPECT_EQ(written, "1234.50");
    EXPECT_EQ(after, "1234.50");      // amounts ignore the locale outside the call too
    EXPECT_EQ(hostAfter, "1234,50");  // the host's own locale is as it was
}

// Logins and passwords reach the driver whole, ';' and braces included, and cannot add
// attributes of their own.
TEST_F(ExportTest, QuotedLoginAndPasswordReachTheDriverWhole) {
    if (db.backend() != kvtest::Backend::PostgreSQL)
        GTEST_SKIP() << "SQLite has no logins (and sqliteodbc does not read braced values)";
    kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
    const std::string role = "kvt_login_" + std::to_string(getpid());
    const std::string password = "p;w}d{x=1;UID=" + pg.user;
    db.Exec("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
    db.Exec("GRANT USAGE ON SCHEMA dbo TO " + role +
            "; GRANT SELECT ON dbo.room, dbo.gstprofile TO " + role);
    struct DropRole {
        kvtest::TestDatabase& db;
        std::string role;
        ~DropRole() {
            try {
                db.Exec("DROP OWNED BY " + role + "; DROP ROLE IF EXISTS " + role);
            } catch (...) {
            }
        }
    } drop{db, role};
    const std::string base = std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER +
                             ";Servername=" + pg.host + ";Port=" + pg.port +
                             ";Database=" + db.Name() + ";";
    env.Set("KOLVISAR_CONNECT", base).Set("KOLVISAR_UID", role).Set("KOLVISAR_PWD", password);
    EXPECT_TRUE(Run(AnAccount()).ran);
    EXPECT_EQ(kvtest::SettledOtherConnections(db, 0), 0);

    // A login that tries to name another user and a password is one odd login name: refused.
    kvtest::CapturedOutput output;
    env.Set("KOLVISAR_UID", "nobody;UID=" + pg.user + ";PWD=" + pg.password)
        .Set("KOLVISAR_PWD", "wrong");
    EXPECT_FALSE(Run(AnAccount()).ran);
    EXPECT_NE(output.Text().find("cannot connect"), std::string::npos);
}

}  // namespace
