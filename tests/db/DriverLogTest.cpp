// psqlODBC's log files: Debian registers the driver with CommLog=1, and every connection made
// through it would leave a communication log, readable by all, in the temporary folder. A
// connection the layer makes, through a data source whose driver entry says so, leaves none.
// The driver reads its log settings once per process: the connection is made in a process of
// its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <cctype>
#include <filesystem>
#include <regex>

#include "tests/db/DbFixture.h"
#include "tests/module/Env.h"

namespace {

class DriverLogTest : public DbTest {};

// The log files psqlODBC names after a process: psqlodbc_<program>_<user><pid>.log and
// mylog_..., in the folders given.
std::vector<std::string> LogsOf(qint64 process, const std::vector<std::string>& folders) {
    const std::string pid = std::to_string(process) + ".log";
    std::vector<std::string> logs;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename();
            const std::size_t at = name.size() - pid.size();
            if ((name.rfind("psqlodbc_", 0) == 0 || name.rfind("mylog_", 0) == 0) &&
                name.size() > pid.size() && name.compare(at, pid.size(), pid) == 0 &&
                !std::isdigit(static_cast<unsigned char>(name[at - 1])))
                logs.push_back(entry.path());
        }
    }
    return logs;
}

TEST_F(DriverLogTest, ADataSourceWhoseDriverEntryLogsLeavesNoLogFile) {
    if (!IsPostgres()) GTEST_SKIP() << "psqlODBC's logs";
    kvtest::TempDir dir;
    const std::string logs = dir / "logs";
    std::filesystem::create_directory(logs);
    // The driver's entry as Debian registers it, its logs in a folder of the test's.
    kvtest::WriteFile(dir / "odbcinst.ini",
                      "[PostgreSQL ANSI]\nDriver = " + std::string(KOLVISAR_PG_ODBC_DRIVER) +
                          "\nCommLog = 1\nLogdir = " + logs + "\n",
                      0600);
    const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
    kvtest::WriteFile(dir / "odbc.ini",
                      "[kvlogged]\nDriver = PostgreSQL ANSI\nServername = " + pg.host +
                          "\nPort = " + pg.port + "\nDatabase = " + tdb_.Name() + "\n",
                      0600);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ODBCSYSINI", QString::fromStdString(dir.path()));
    env.insert("ODBCINI", QString::fromStdString(dir / "odbc.ini"));
    env.remove("ODBCINSTINI");
    child.setProcessEnvironment(env);
    child.start(KOLVISAR_CONNECT_CHILD, {QString::fromStdString("DSN=kvlogged;UID=" + pg.user +
                                                                ";PWD=" + pg.password + ";")});
    const qint64 pid = child.processId();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // What the connection did (its statements, the one the server refused) is in no log. The
    // driver itself, as its last connection goes, writes that one line under the setting of its
    // entry, which nothing of a connection turns off.
    for (const std::string& log : LogsOf(pid, {logs})) {
        const std::string text = kvtest::ReadFile(log);
        EXPECT_TRUE(std::regex_match(text, std::regex("(PQfinish: 0x[0-9a-f]+\n)?"))) << text;
    }
}

}  // namespace
