// What a table's catalog declares of its columns' decimal digits: the rule over a row of
// SQLColumns as the drivers give it, and the columns of a real table, read once per connection.
#include <gtest/gtest.h>

#include "platform/db/DecimalColumns.h"
#include "tests/db/DbFixture.h"

namespace {

using kv::db::DecimalDigits;
using kv::db::DeclaredDigits;

TEST(DecimalDigits, FromTheDriversNumbersOrTheDeclaredType) {
    const struct {
        const char* name;
        int dataType;
        std::optional<long> size, digits;
        const char* typeName;
        std::optional<DecimalDigits> declared;
    } kCases[] = {
        {"psqlODBC", SQL_NUMERIC, 12, 2, "numeric", DecimalDigits{12, 2}},
        {"Decimal", SQL_DECIMAL, 20, 4, "decimal", DecimalDigits{20, 4}},
        // sqliteodbc: a VARCHAR of the scale's size, the digits in the declared type.
        {"SqliteDecimal", SQL_VARCHAR, 2, 10, "DECIMAL(12,2)", DecimalDigits{12, 2}},
        {"SqliteNumeric", SQL_DOUBLE, 2, 10, "numeric(20, 4)", DecimalDigits{20, 4}},
        {"SqliteNoScale", SQL_DOUBLE, 18, 10, "NUMERIC(18)", DecimalDigits{18, 0}},
        {"NoDigits", SQL_VARCHAR, 0, 10, "DECIMAL", std::nullopt},
        {"AFloat", SQL_DOUBLE, 53, 10, "REAL", std::nullopt},
        {"AText", SQL_VARCHAR, 30, std::nullopt, "VARCHAR(30)", std::nullopt},
        {"ScaleAboveThePrecision", SQL_NUMERIC, 2, 4, "numeric(2,4)", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeclaredDigits(c.dataType, c.size, c.digits, c.typeName), c.declared);
    }
}

class DecimalColumnsTest : public DbTest {};

TEST_F(DecimalColumnsTest, ATablesColumnsAreReadOncePerConnection) {
    const auto& columns = kv::db::DeclaredDecimalColumns(*db_, "[dbo].[ACCT]");
    ASSERT_EQ(columns.count("balance"), 1u);
    EXPECT_EQ(columns.at("balance"), (DecimalDigits{12, 2}));
    EXPECT_EQ(columns.count("name"), 0u);  // a text declares no digits
    EXPECT_EQ(&kv::db::DeclaredDecimalColumns(*db_, "[dbo].[ACCT]"), &columns);
    // Opened again, the connection reads them again.
    db_->Reopen();
    EXPECT_EQ(kv::db::DeclaredDecimalColumns(*db_, "[dbo].[ACCT]").at("balance"),
              (DecimalDigits{12, 2}));
}

}  // namespace
