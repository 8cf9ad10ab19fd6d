// The real module, run by kolvisar-host as a new user first meets it when it cannot start:
// each cause made for real (a data source defined nowhere or with a misspelt driver, a port
// nothing listens on, ODBCINI, ODBCSYSINI or HOME elsewhere), the lines that name it for the
// integrator, and the box that tells the cashier.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

#include "tests/host/HostRun.h"
#include "tests/support/UnusedPort.h"

using kvtest::HostRun;
using kvtest::PrivateModuleEnv;
using kvtest::RunHost;
using kvtest::XDisplay;

namespace {

const QString kNoDialog =
    "kolvisar-host: the module returned without opening a dialog; see the message above "
    "(KOLVISAR_TRACE=1 for details)\n";

void Write(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.toUtf8());
}

// What `odbcinst -j` prints in this environment: "DRIVERS", "SYSTEM DATA SOURCES", "USER DATA
// SOURCES" to their files; the paths the module must name.
std::map<QString, QString> OdbcinstPaths(const std::map<QString, QString>& set) {
    QProcess p;
    p.setProcessEnvironment(kvtest::ChangedEnvironment(set));
    p.start("odbcinst", {"-j"});
    EXPECT_TRUE(p.waitForFinished(10000));
    std::map<QString, QString> paths;
    static const QRegularExpression line("^([A-Z ]+[A-Z])\\.*: (.*)$");
    for (const QString& text : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch()) paths[m.captured(1)] = m.captured(2);
    }
    EXPECT_FALSE(paths["USER DATA SOURCES"].isEmpty()) << "odbcinst -j printed no paths";
    return paths;
}

// The login's own odbc.ini, which the driver manager makes (empty) when it reads it and it is
// not there: removed again when this test made it.
class UserOdbcIni {
  public:
    explicit UserOdbcIni(const QString& path) : path_(path), existed_(QFile::exists(path)) {}
    ~UserOdbcIni() {
        if (!existed_ && QFileInfo(path_).size() == 0) QFile::remove(path_);
    }

  private:
    QString path_;
    bool existed_;
};

// The real module's lines on stderr when it cannot start, run on the offscreen platform with
// the environment `env` changed by `set`.
// A connection string to a hotel database without a row, made in dir from the shipped tables.
QString EmptyHotel(const QTemporaryDir& dir) {
    const QString hotel = dir.filePath("hotel.db");
    EXPECT_EQ(
        QProcess::execute("sqlite3", {hotel, ".read " KOLVISAR_SOURCE_DIR "/schema/sqlite.sql"}),
        0);
    return QString("Driver=%1;Database=%2").arg(KOLVISAR_SQLITE_ODBC_DRIVER, hotel);
}

HostRun RunModule(std::map<QString, QString> env, const std::map<QString, QString>& set,
                  const QStringList& args = {"--acct", "1"}) {
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["XDG_RUNTIME_DIR"] = "";
    for (const auto& [name, value] : set) env[name] = value;
    return RunHost(QStringList{"--library", KOLVISAR_LIBRARY} + args, env);
}

// The module that cannot connect says why, naming the cause as the settings, odbc.ini and
// odbcinst.ini give it, with the files that unixODBC reads (odbcinst -j's, in the same
// environment); nothing else reaches stderr (no driver manager's names, no Qt warnings).
TEST(ModuleHints, EachNamesTheCauseWhereTheSettingsGiveIt) {
    QTemporaryDir dir;
    const std::map<QString, QString> privateEnv = PrivateModuleEnv(dir);
    const QString odbcIni = dir.filePath("odbc.ini"), sysDir = dir.filePath("sys"),
                  settingsFile = dir.filePath("config") + "/kolvisar/kolvisar.conf";
    const QString port = QString::number(kvtest::UnusedPort());
    const QString pgDriver = KOLVISAR_PG_ODBC_DRIVER;
    Write(odbcIni,
          "[misspelt]\nDriver = PostgreSQL ANSl\nServername = 127.0.0.1\n"
          "[nodriver]\nServername = 127.0.0.1\nDatabase = hotel\n"
          "[stopped]\nDriver = " +
              pgDriver + "\nServername = 127.0.0.1\nPort = " + port +
              "\nDatabase = hotel\nCommLog = 0\n");
    Write(sysDir + "/odbc.ini", "[syshotel]\nDriver = PostgreSQL ANSI\nServername = 127.0.0.1\n");
    Write(sysDir + "/odbcinst.ini", "");
    const QString stoppedConnect =
        "Driver=" + pgDriver + ";Servername=127.0.0.1;Port=" + port + ";Database=hotel";
    const QString home = dir.filePath("home");  // not the login's home
    QDir().mkpath(home);
    const std::map<QString, QString> homeElsewhere = {{"ODBCINI", ""}, {"HOME", home}};
    const std::map<QString, QString> paths = OdbcinstPaths(privateEnv),
                                     homePaths = OdbcinstPaths(homeElsewhere),
                                     sysPaths = OdbcinstPaths({{"ODBCSYSINI", sysDir}});
    ASSERT_EQ(paths.at("USER DATA SOURCES"), odbcIni);
    ASSERT_NE(homePaths.at("USER DATA SOURCES"), home + "/.odbc.ini");
    ASSERT_EQ(sysPaths.at("SYSTEM DATA SOURCES"), sysDir + "/odbc.ini");
    UserOdbcIni loginsOwn(homePaths.at("USER DATA SOURCES"));
    const QString elsewhere =
        ", name another with KOLVISAR_DSN or \"dsn =\" in the settings file " + settingsFile +
        ", or give a whole connection string with KOLVISAR_CONNECT or "
        "\"connect =\" there\n";
    const QString notFound = ": Data source name not found and no default driver specified\n";
    const QString drivers =
        " which is not installed: list the installed drivers with odbcinst "
        "-q -d (they are defined in ";
    struct Case {
        const char* name;
        std::map<QString, QString> env;
        QString says;
    };
    const Case cases[] = {
        {"no data source, ODBCINI naming the user's file",
         {{"KOLVISAR_DSN", "nosuchhotel"}},
         "kolvisar: cannot connect to data source 'nosuchhotel' as UID=SA" + notFound +
             "kolvisar: no data source 'nosuchhotel' is defined in " + odbcIni + " (ODBCINI) or " +
             paths.at("SYSTEM DATA SOURCES") + " (the system's): define it there" + elsewhere},
        {"no data source, HOME elsewhere than the login's home",
         {{"KOLVISAR_DSN", "nosuchhotel"}, {"ODBCINI", ""}, {"HOME", home}},
         "kolvisar: cannot connect to data source 'nosuchhotel' as UID=SA" + notFound +
             "kolvisar: no data source 'nosuchhotel' is defined in " +
             homePaths.at("USER DATA SOURCES") + " (the login's own) or " +
             homePaths.at("SYSTEM DATA SOURCES") + " (the system's): define it there" + elsewhere},
        {"no data source, ODBCSYSINI naming the system's folder",
         {{"KOLVISAR_DSN", "nosuchhotel"}, {"ODBCSYSINI", sysDir}},
         "kolvisar: cannot connect to data source 'nosuchhotel' as UID=SA" + notFound +
             "kolvisar: no data source 'nosuchhotel' is defined in " + odbcIni + " (ODBCINI) or " +
             sysDir + "/odbc.ini (the system's): define it there" + elsewhere},
        {"a misspelt driver",
         {{"KOLVISAR_DSN", "misspelt"}},
         "kolvisar: cannot connect to data source 'misspelt' as UID=SA" + notFound +
             "kolvisar: the data source 'misspelt' (in " + odbcIni +
             ") names the driver 'PostgreSQL ANSl'," + drivers + paths.at("DRIVERS") +
             ") and name one of them as Driver = there\n"},
        {"a driver of another odbcinst.ini (ODBCSYSINI)",
         {{"KOLVISAR_DSN", "syshotel"}, {"ODBCSYSINI", sysDir}, {"ODBCINI", ""}, {"HOME", home}},
         "kolvisar: cannot connect to data source 'syshotel' as UID=SA" + notFound +
             "kolvisar: the data source 'syshotel' (in " + sysDir +
             "/odbc.ini) names the driver 'PostgreSQL ANSI'," + drivers + sysDir +
             "/odbcinst.ini) and name one of them as Driver = there\n"},
        {"no driver",
         {{"KOLVISAR_DSN", "nodriver"}},
         "kolvisar: cannot connect to data source 'nodriver' as UID=SA" + notFound +
             "kolvisar: the data source 'nodriver' (in " + odbcIni +
             ") names no driver: list the installed drivers with odbcinst -q -d (they are "
             "defined in " +
             paths.at("DRIVERS") + ") and name one as Driver = there\n"},
        {"a port nothing listens on, from the data source",
         {{"KOLVISAR_DSN", "stopped"}},
         "kolvisar: cannot connect to data source 'stopped' as UID=SA: connection to server at "
         "\"127.0.0.1\", port " +
             port +
             " failed: Connection refused\n"
             "kolvisar: is the PostgreSQL server running on 127.0.0.1, port " +
             port +
             ", and accepting connections? These are Servername and Port of the data source "
             "'stopped' (in " +
             odbcIni + "): start the server there, or correct them\n"},
        {"a port nothing listens on, from the connection string",
         {{"KOLVISAR_CONNECT", stoppedConnect}},
         "kolvisar: cannot connect to connection string '" + stoppedConnect +
             "': connection to server at \"127.0.0.1\", port " + port +
             " failed: Connection refused\n"
             "kolvisar: is the PostgreSQL server running on 127.0.0.1, port " +
             port +
             ", and accepting connections? These are Servername and Port of the connection "
             "string (KOLVISAR_CONNECT): start the server there, or correct them\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun r = RunModule(privateEnv, c.env);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), (c.says + kNoDialog).toStdString());
    }
}

// The causes of the database's side, before any dialog.
TEST(ModuleHints, TheModuleThatCannotStartSaysWhatToDo) {
    QTemporaryDir dir;
    const QString config = dir.filePath("config"), otherDb = dir.filePath("other.db"),
                  missingDb = dir.filePath("missing.db");
    const std::map<QString, QString> privateEnv = PrivateModuleEnv(dir);
    ASSERT_EQ(QProcess::execute("sqlite3", {otherDb, "CREATE TABLE other (x INTEGER)"}), 0);
    const QString settingsFile = config + "/kolvisar/kolvisar.conf";
    const QString otherConnect =
        QString("Driver=%1;Database=%2").arg(KOLVISAR_SQLITE_ODBC_DRIVER, otherDb);
    const QString missingConnect =
        QString("Driver=%1;Database=%2").arg(KOLVISAR_SQLITE_ODBC_DRIVER, missingDb);
    struct Case {
        const char* name;
        std::map<QString, QString> env;
        QString says;
        QStringList args = {"--acct", "1"};
    };
    const Case cases[] = {
        {"no database file",
         {{"KOLVISAR_CONNECT", missingConnect}},
         "kolvisar: cannot connect to connection string '" + missingConnect +
             "': the SQLite database " + missingDb +
             " does not exist\n"
             "kolvisar: check Database= of the data source (odbc.ini) or of the connection "
             "string, or create the hotel there with schema/create-hotel --sqlite " +
             missingDb + "\n"},
        {"no hotel tables",
         {{"KOLVISAR_CONNECT", otherConnect}},
         "kolvisar: connection string '" + otherConnect +
             "' has no hotel tables (Room): create them with schema/create-hotel, or point the "
             "settings at the hotel database (KOLVISAR_DSN, KOLVISAR_CONNECT, KOLVISAR_UID, "
             "KOLVISAR_PWD or the settings file " +
             settingsFile + ")\n"},
        // A target account that does not exist: refused before a dialog opens.
        {"no such target",
         {{"KOLVISAR_CONNECT", EmptyHotel(dir)}},
         "kolvisar: the target account 9999 (kind 1) does not exist: no row of GrpProfile has "
         "Acct 9999; no dialog was opened\n",
         {"--acct", "9999", "--type", "1"}},
        // No account named: refused before the settings are read or anything is connected.
        {"no account",
         {{"KOLVISAR_DSN", "nosuchhotel"}},
         "kolvisar: the host named no account to merge into (target account 0); an account "
         "number above 0 is needed; nothing was opened\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun r = RunModule(privateEnv, c.env, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.toStdString(), (c.says + kNoDialog).toStdString());
    }
    EXPECT_FALSE(QFile::exists(missingDb));
}

// On a display, the module that cannot start also shows why in a message box: in Chinese what
// happened and whom to call, with no variable, setting or file the cashier cannot act on (the
// integrator's lines go to stderr alone); the box is no dialog of a call that ran, so the
// status stays 1.
TEST(ModuleHints, OnADisplayTheCashierIsToldWhatHappenedAndToCallIt) {
    XDisplay display;
    if (display.Name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir dir;
    const QString odbcIni = dir.filePath("odbc.ini"), missingDb = dir.filePath("missing.db"),
                  settings = dir.filePath("open.conf");
    const std::map<QString, QString> privateEnv = PrivateModuleEnv(dir);
    const QString port = QString::number(kvtest::UnusedPort());
    Write(odbcIni, QString("[misspelt]\nDriver = PostgreSQL ANSl\n[stopped]\nDriver = ") +
                       KOLVISAR_PG_ODBC_DRIVER + "\nServername = 127.0.0.1\nPort = " + port +
                       "\nCommLog = 0\n");
    Write(settings, "pwd = hunter2\n");
    QFile(settings).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ReadOther);
    const QString callIt = "detail: 请与酒店的 IT 人员联系。";
    struct Case {
        const char* name;
        std::map<QString, QString> env;
        QString box;  // the box's text; its detail line is callIt
        QString err;  // the first line on stderr
        QStringList args = {"--acct", "5001"};
        QString detail = {};  // the box's detail line when it is not callIt
    };
    std::vector<Case> cases = {
        // What the cashier can mend at the front desk is said so, with no call for IT.
        {"no such target",
         {{"KOLVISAR_CONNECT", EmptyHotel(dir)}},
         "目标帐户 9999 不存在",
         "kolvisar: the target account 9999 (kind 1) does not exist",
         {"--acct", "9999", "--type", "1"},
         "detail: 请在前台程序中选好目标帐户后再合帐。"},
        {"no data source",
         {{"KOLVISAR_DSN", "nosuchhotel"}},
         "无法连接酒店数据库：这台电脑上没有设置酒店数据库的连接。",
         "kolvisar: cannot connect to data source 'nosuchhotel' as UID=SA: "},
        {"a misspelt driver",
         {{"KOLVISAR_DSN", "misspelt"}},
         "无法连接酒店数据库：这台电脑上没有安装所需的数据库驱动程序。",
         "kolvisar: cannot connect to data source 'misspelt' as UID=SA: "},
        {"a port nothing listens on",
         {{"KOLVISAR_DSN", "stopped"}},
         "无法连接酒店数据库：数据库服务器没有响应，可能没有运行。",
         "kolvisar: cannot connect to data source 'stopped' as UID=SA: "},
        {"no database file",
         {{"KOLVISAR_CONNECT",
           QString("Driver=%1;Database=%2").arg(KOLVISAR_SQLITE_ODBC_DRIVER, missingDb)}},
         "无法连接酒店数据库：酒店数据库文件不存在。",
         "kolvisar: cannot connect to connection string '"},
        {"settings refused",
         {{"KOLVISAR_SETTINGS", settings}},
         "合帐模块的设置有误，没有连接酒店数据库。",
         "kolvisar: settings file " + settings + " holds a password"},
    };
    // A password the test server refuses, where the server runs (./run test starts one).
    const QString pgPort = qEnvironmentVariable("KOLVISAR_PG_PORT");
    if (!pgPort.isEmpty()) {
        Write(dir.filePath("pg.ini"),
              QString("[hotelpg]\nDriver = ") + KOLVISAR_PG_ODBC_DRIVER + "\nServername = " +
                  qEnvironmentVariable("KOLVISAR_PG_HOST", "127.0.0.1") + "\nPort = " + pgPort +
                  "\nDatabase = postgres\n"
                  "CommLog = 0\n");
        cases.push_back({"a refused password",
                         {{"ODBCINI", dir.filePath("pg.ini")},
                          {"KOLVISAR_DSN", "hotelpg"},
                          {"KOLVISAR_UID", qEnvironmentVariable("KOLVISAR_PG_USER")},
                          {"KOLVISAR_PWD", "hunter2"}},
                         "无法连接酒店数据库：数据库服务器拒绝了登录（登录名或密码不对）。",
                         "kolvisar: cannot connect to data source 'hotelpg' as UID="});
    }
    QFile script(dir.filePath("answer.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("answer ok\n");
    script.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<QString, QString> env = privateEnv;
        env["DISPLAY"] = display.Name();
        for (const auto& [name, value] : c.env) env[name] = value;
        HostRun r = RunHost(
            QStringList{"--library", KOLVISAR_LIBRARY, "--script", script.fileName()} + c.args,
            env);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_EQ(r.out,
                  QStringList({"message: " + c.box, c.detail.isEmpty() ? callIt : c.detail}));
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        // The integrator's detail, on stderr only.
        EXPECT_GE(r.errLines.size(), 2) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("hunter2"));
        EXPECT_FALSE(r.out.join('\n').contains("hunter2"));
    }
    EXPECT_FALSE(QFile::exists(missingDb));
}

}  // namespace
