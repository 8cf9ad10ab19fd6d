// Errors as the cashier and the user of kolvisar-host read them: drivers' diagnostics without
// the bracketed names, one line of any error, the error box's text.
#include "platform/db/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/text/Gbk.h"

using kv::db::DiagnosticText;

TEST(ErrorText, DiagnosticsLoseTheDriversNames) {
    struct Case {
        const char* message;
        int native;
        const char* text;
    };
    const Case cases[] = {
        {"[unixODBC][Driver Manager]Data source name not found and no default driver specified", 0,
         "Data source name not found and no default driver specified"},
        {"[unixODBC][Driver Manager]Can't open lib '/x/lib.so' : file not found", 0,
         "Can't open lib '/x/lib.so' : file not found"},
        {"[SQLite]no such table: Room (1)", 1, "no such table: Room"},
        {"[SQLite]database is locked (5)", 5, "database is locked"},
        {"ERROR: relation \"room\" does not exist;\nError while preparing parameters", 1,
         "ERROR: relation \"room\" does not exist"},
        {"connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
         "authentication failed for user \"cashier\"\n",
         101,
         "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
         "authentication failed for user \"cashier\""},
        {"[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Invalid object name 'dbo.Room'.",
         208, "Invalid object name 'dbo.Room'."},
        {"a value (7)", 8, "a value (7)"},  // not the native code: the driver's own text
        {"[no closing bracket", 0, "[no closing bracket"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(DiagnosticText({"HY000", c.native, c.message}), c.text);
    }
}

TEST(ErrorText, OneLineOfAnyError) {
    EXPECT_EQ(kv::db::ErrorLine(std::runtime_error("first\nsecond")), "first");
    EXPECT_EQ(kv::db::ErrorLine(
                  CDBException("SELECT [Room] FROM [Room]", {{"42P01", 1,
                                                              "ERROR: relation \"room\" does not "
                                                              "exist;\nError while preparing"},
                                                             {"01000", 0, "second"}})),
              "ERROR: relation \"room\" does not exist");
    EXPECT_EQ(kv::db::ErrorLine(CDBException("SELECT [Room] FROM [Room]", {})), "");
}

TEST(ErrorText, TheBoxLineIsCutWithoutSplittingACharacter) {
    std::string message = "x";  // one byte, then two-byte characters across the limit
    for (int i = 0; i < 150; ++i) message += kv::text::Gbk("房");
    std::string text = kv::db::ErrorBoxText(CDBException("SELECT 1", {{"HY000", 0, message}}));
    const std::string heading = kv::text::Gbk("数据库操作失败!") + "\n";
    ASSERT_EQ(text.rfind(heading, 0), 0u);
    const std::string line = text.substr(heading.size());
    EXPECT_EQ(line.size(), kv::db::kErrorLineBytes - 1);
    EXPECT_TRUE(kv::text::IsWellFormedGbk(line));
}

// The failures a cashier can act on get one line of their own, from what the drivers report;
// the others get none (and the box shows the driver's line).
TEST(ErrorText, CashierReasonsByWhatTheDriversReport) {
    struct Case {
        DiagnosticRecord record;
        const char* reason;  // UTF-8; empty: none
    };
    const Case cases[] = {
        {{"55P03", 7, "ERROR: canceling statement due to lock timeout"},
         "其他工作站正在使用这些帐户，请稍后再试"},
        {{"HY000", 5, "[SQLite]database is locked (5)"}, "其他工作站正在使用这些帐户，请稍后再试"},
        {{"HY000", 6, "[SQLite]database table is locked (6)"},
         "其他工作站正在使用这些帐户，请稍后再试"},
        {{"HYT00", 1222, "Lock request time out period exceeded."},
         "其他工作站正在使用这些帐户，请稍后再试"},
        {{"40P01", 7, "ERROR: deadlock detected"},
         "与其他工作站的操作互相等待（死锁），已全部撤销，请重试"},
        {{"57014", 7, "ERROR: canceling statement due to statement timeout"},
         "数据库服务器响应太慢，操作已全部撤销"},
        {{"08S01", 35, "server closed the connection unexpectedly\n\tThis probably means"},
         "与数据库服务器的连接已断开"},
        {{"57P01", 7, "FATAL: terminating connection due to administrator command"},
         "与数据库服务器的连接已断开"},
        // psqlODBC's words for a session the server ended, whatever SQLSTATE and code it gives.
        {{"HY000", 110, "The connection is down\nFailed to send 'BEGIN'"},
         "与数据库服务器的连接已断开"},
        {{"08S01", 35, "Could not send Query(connection dead);\nno connection to the server"},
         "与数据库服务器的连接已断开"},
        {{"HY000", 1, "SQLExecDirect unable due to the connection lost"},
         "与数据库服务器的连接已断开"},
        // A failover or a restart under way.
        {{"08001", 101,
          "connection to server at \"127.0.0.1\", port 5433 failed: session is read-only"},
         "数据库正在切换服务器"},
        {{"57P03", 7, "FATAL: the database system is shutting down"}, "数据库正在切换服务器"},
        {{"08001", 101,
          "connection to server at \"127.0.0.1\", port 5433 failed: FATAL:  the database "
          "system is starting up"},
         "数据库正在切换服务器"},
        {{"25006", 7, "ERROR: cannot execute UPDATE in a read-only transaction"},
         "数据库是只读的，无法写入"},
        {{"HY000", 8, "[SQLite]attempt to write a readonly database (8)"},
         "数据库是只读的，无法写入"},
        {{"53100", 7, "ERROR: could not extend file: No space left on device"},
         "数据库已满（磁盘空间不足），无法写入"},
        {{"HY000", 13, "[SQLite]database or disk is full (13)"},
         "数据库已满（磁盘空间不足），无法写入"},
        {{"42501", 7, "ERROR: permission denied for table folio"},
         "数据库登录缺少所需的权限，请与酒店的 IT 人员联系：permission denied for table folio"},
        {{"42501", 7, "ERROR:  permission denied for sequence trans_serial_seq"},
         "数据库登录缺少所需的权限，请与酒店的 IT 人员联系：permission denied for sequence "
         "trans_serial_seq"},
        {{"42P01", 7, "ERROR: relation \"room\" does not exist"}, ""},
        {{"23505", 7, "ERROR: duplicate key value violates unique constraint"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.message);
        const CDBException error("UPDATE [FOLIO] ...", {c.record});
        EXPECT_EQ(kv::db::CashierReason(error), kv::text::Gbk(c.reason));
        // The box shows the reason in place of the driver's text, which may run over lines.
        const std::string heading = kv::text::Gbk("数据库操作失败!") + "\n";
        EXPECT_EQ(kv::db::ErrorBoxText(error),
                  heading + (*c.reason ? kv::text::Gbk(c.reason) : DiagnosticText(c.record)));
    }
    // A connection the layer found dead after a failure its driver labelled otherwise.
    EXPECT_EQ(kv::db::CashierReason(CDBException("SELECT 1", {{"HY000", 0, "could not send"}},
                                                 CDBException::Category::ConnectionLost)),
              kv::text::Gbk("与数据库服务器的连接已断开"));
}
