// The dialect translation, as a table of cases.
#include <gtest/gtest.h>

#include "platform/db/Database.h"

namespace {

using D = CDatabase::Dialect;

struct Case {
    const char* in;
    const char* sqlite;
    const char* postgres;
};

const Case kCases[] = {
    {"[dbo].[TRANS]", "[TRANS]", "dbo.\"trans\""},
    {"[Serial]", "[Serial]", "\"serial\""},
    {"[dbo].[GstProfile].[CompanyAcct]", "[GstProfile].[CompanyAcct]",
     "dbo.\"gstprofile\".\"companyacct\""},
    {"[dbo].[GstProfile],[dbo].[Reservation]", "[GstProfile],[Reservation]",
     "dbo.\"gstprofile\",dbo.\"reservation\""},
    {"SELECT [Code],[Descp] FROM TRNGRP WHERE TRNGRP.Status=1 ORDER BY [Code]",
     "SELECT [Code],[Descp] FROM TRNGRP WHERE TRNGRP.Status=1 ORDER BY [Code]",
     "SELECT \"code\",\"descp\" FROM TRNGRP WHERE TRNGRP.Status=1 ORDER BY \"code\""},
    {"dbo.TRANS", "TRANS", "dbo.TRANS"},
    {"DBO.[Room]", "[Room]", "dbo.\"room\""},
    // Literals are never touched, brackets and dbo inside them included.
    {"Refer='[dbo].[X]' and Room='dbo.1'", "Refer='[dbo].[X]' and Room='dbo.1'",
     "Refer='[dbo].[X]' and Room='dbo.1'"},
    {"Name='it''s [a]'", "Name='it''s [a]'", "Name='it''s [a]'"},
    // A name after a dot is a name, even if it reads dbo.
    {"t.dbo.x", "t.dbo.x", "t.dbo.x"},
    // Key words as names keep working once quoted.
    {"[Date],[Time],[User]", "[Date],[Time],[User]", "\"date\",\"time\",\"user\""},
    {"[we\"ird]", "[we\"ird]", "\"we\"\"ird\""},
    {"status1 like 'O%'", "status1 like 'O%'", "status1 like 'O%'"},
    {"a -- [dbo].x\n[B]", "a -- [dbo].x\n[B]", "a -- [dbo].x\n\"b\""},
    {"", "", ""},
    // An unterminated literal runs to the end and is left alone.
    {"Name='[abc", "Name='[abc", "Name='[abc"},
};

TEST(TranslateSql, TableOfCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(TranslateSql(D::SqlServer, c.in), c.in);
        EXPECT_EQ(TranslateSql(D::SQLite, c.in), c.sqlite);
        EXPECT_EQ(TranslateSql(D::PostgreSQL, c.in), c.postgres);
    }
}

TEST(TranslateSql, GbkInsideLiteralsPassesUnchanged) {
    // Trail bytes that read as '[' ']' '\' when taken alone.
    const std::string text = "Name='\x81\x5B\x95\x5D\x95\x5C'";
    EXPECT_EQ(TranslateSql(D::PostgreSQL, text), text);
    EXPECT_EQ(TranslateSql(D::SQLite, text), text);
}

TEST(DialectFromDbmsName, KnownNames) {
    EXPECT_EQ(DialectFromDbmsName("PostgreSQL"), D::PostgreSQL);
    EXPECT_EQ(DialectFromDbmsName("SQLite"), D::SQLite);
    EXPECT_EQ(DialectFromDbmsName("Microsoft SQL Server"), D::SqlServer);
    EXPECT_EQ(DialectFromDbmsName("Oracle"), D::Other);
}

struct LiteralCase {
    std::string text;
    std::string literal;
};

TEST(SqlLiteral, TableOfCases) {
    const LiteralCase cases[] = {
        {"", "''"},
        {"A", "'A'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {"a\\b", "'a\\b'"},  // a backslash is an ordinary character
        {"x'; DROP TABLE t; --", "'x''; DROP TABLE t; --'"},
        {"\xD5\xC5\xC8\xFD", "'\xD5\xC5\xC8\xFD'"},  // GBK passes unchanged
        {"\x95\x5C", "'\x95\x5C'"},                  // a trail byte that reads as '\'
        {"ab\xBF", "'ab?'"},                         // a lone lead byte before the quote
        {std::string("a\0b", 3), "'a?b'"},           // NUL
        {"\x80\xFF",
         "'?"
         "?'"},
        // PostgreSQL takes 0x80 for a lead byte: before a quote it would swallow the quote.
        {"\x80' OR 1=1 --", "'?'' OR 1=1 --'"},
        {"\x81'", "'?'''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SqlLiteral(c.text), c.literal);
    }
}

}  // namespace
