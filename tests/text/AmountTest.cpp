#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/Amount.h"

using namespace kv::text;

namespace {

struct ReadCase {
    std::string text;
    double value;
};

TEST(Amount, ReadsWithAtofSemantics) {
    const ReadCase cases[] = {
        {"12.50       ", 12.5},  // a padded text as the database keeps it
        {"", 0},
        {"   7.25", 7.25},
        {"-5.00", -5},
        {"1234.5", 1234.5},
        {"abc", 0},
        {"3.5abc", 3.5},
        {"1e2", 100},
        {"0.10", 0.1},
    };
    for (const auto& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_DOUBLE_EQ(ReadAmount(c.text), c.value);
    }
}

struct WriteCase {
    double value;
    std::string trimmed, padded;
};

TEST(Amount, WritesTwoDecimalsLeftJustifiedToTwelve) {
    const WriteCase cases[] = {
        {1234.5, "1234.50", "1234.50     "},
        {-5, "-5.00", "-5.00       "},
        {0, "0.00", "0.00        "},
        {0.005, "0.01",
         "0.01        "},  // rounded as printf rounds the binary value: 0.005000000000000000104
        {99999999.99, "99999999.99", "99999999.99 "},
        {999999999.99, "999999999.99", "999999999.99"},
        // More than 12 characters: written whole, never cut.
        {-999999999.99, "-999999999.99", "-999999999.99"},
        {123456789012.34, "123456789012.34", "123456789012.34"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trimmed);
        EXPECT_EQ(FormatAmount(c.value), c.trimmed);
        EXPECT_EQ(FormatAmount(c.value, true), c.padded);
        // AmountText is held to the same padded text as FormatAmount with true.
        EXPECT_EQ(AmountText(c.value), c.padded);
    }
}

TEST(Amount, HugeValueIsWrittenWhole) {
    const std::string text = FormatAmount(1e300);
    // 1e300 has 301 digits before the point, and ".00" adds three characters.
    EXPECT_EQ(text.size(), 301u + 3u);
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
    EXPECT_DOUBLE_EQ(ReadAmount(text), 1e300);
}

TEST(Amount, WrittenTextReadsBackToTheCent) {
    for (double v : {0.01, 0.1, 12.5, 1234.56, -0.07, -88.88, 1e9 + 0.01}) {
        SCOPED_TRACE(v);
        // The texts are compared because values such as 0.1 have no exact binary form. Writing
        // rounds to the nearest cent, so the value may move by half a cent at most, the 0.005
        // below.
        EXPECT_EQ(FormatAmount(ReadAmount(FormatAmount(v))), FormatAmount(v));
        EXPECT_NEAR(ReadAmount(FormatAmount(v)), v, 0.005);
    }
}

// Whole cents as the hotel keeps money: the binary error of a decimal text passes, a fraction
// of a cent never does, however large the amount (the largest of 15 digits included).
TEST(Amount, WholeCentsAreExactAndNothingFinerPasses) {
    const struct {
        const char* text;
        std::optional<long long> cents;
    } kCases[] = {
        {"0.10", 10},
        {"80.00", 8000},
        {"-24.99", -2499},
        {"80.005", std::nullopt},
        {"1234567890.12", 123456789012},
        {"123456789.123", std::nullopt},
        {"9999999999999.99", 999999999999999},
        {"1e20", std::nullopt},  // whole, but beyond what cents hold exactly
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WholeCents(ReadAmount(c.text)), c.cents);
        if (c.cents) {
            EXPECT_EQ(ReadAmount(FormatCents(*c.cents)), ReadAmount(c.text));
        }
    }
}

// Cents are written as FormatAmount writes the amount, padded where it keeps its blanks.
TEST(Amount, CentsAreWrittenAsTheAmountIs) {
    for (long long cents : {0LL, 5LL, -5LL, 1250LL, -100LL, 123456789012LL, 999999999999999LL}) {
        SCOPED_TRACE(cents);
        EXPECT_EQ(FormatCents(cents), FormatAmount(static_cast<double>(cents) / 100.0));
        EXPECT_EQ(FormatCents(cents, true), FormatAmount(static_cast<double>(cents) / 100.0, true));
    }
}

}  // namespace
