// Errors as the cashier and the user of kolvisar-host read them: drivers' diagnostics without
// the bracketed names, one line of any error, the error box's text.
#include "platform/ui/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/text/Gbk.h"

using kv::ui::DiagnosticText;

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
    EXPECT_EQ(kv::ui::ErrorLine(std::runtime_error("first\nsecond")), "first");
    EXPECT_EQ(kv::ui::ErrorLine(
                  CDBException("SELECT [Room] FROM [Room]", {{"42P01", 1,
                                                              "ERROR: relation \"room\" does not "
                                                              "exist;\nError while preparing"},
                                                             {"01000", 0, "second"}})),
              "ERROR: relation \"room\" does not exist");
    EXPECT_EQ(kv::ui::ErrorLine(CDBException("SELECT [Room] FROM [Room]", {})), "");
}

TEST(ErrorText, TheBoxLineIsCutWithoutSplittingACharacter) {
    std::string message = "x";  // one byte, then two-byte characters across the limit
    for (int i = 0; i < 150; ++i) message += kv::text::Gbk("房");
    std::string text = kv::ui::ErrorBoxText(CDBException("SELECT 1", {{"HY000", 0, message}}));
    const std::string heading = kv::text::Gbk("数据库操作失败!") + "\n";
    ASSERT_EQ(text.rfind(heading, 0), 0u);
    const std::string line = text.substr(heading.size());
    EXPECT_EQ(line.size(), kv::ui::kErrorLineBytes - 1);
    EXPECT_TRUE(kv::text::IsWellFormedGbk(line));
}
