// The host's command line: numbers, texts in GBK, the business date as local midnight.
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "host/Options.h"
#include "platform/text/Gbk.h"

using kv::host::LocalMidnight;
using kv::host::ParseOptions;

namespace {

// Checks how the host's command line becomes typed options, or is refused with an exact error
// text. Parse puts a program name in front of the arguments and passes pointers into its own
// copies of the strings, so that vector must not change once argv is built. Midnight computes the
// expected dates through mktime, separately from the parser under test.
std::optional<kv::host::Options> Parse(std::vector<std::string> args, std::string* error) {
    args.insert(args.begin(), "kolvisar-host");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

// tm counts years from 1900 and months from 0, so 2001-10-26 becomes 101, 9, 26. The -1 lets
// mktime work out whether daylight saving applies on that day.
int64_t Midnight(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

TEST(Options, BusinessDateIsLocalMidnight) {
    EXPECT_EQ(LocalMidnight("2001-10-26"), Midnight(2001, 10, 26));
    EXPECT_EQ(LocalMidnight("2024-02-29"), Midnight(2024, 2, 29));
    EXPECT_EQ(LocalMidnight("2040-01-02"), Midnight(2040, 1, 2));  // after 2038
    EXPECT_GT(*LocalMidnight("2040-01-02"), int64_t{INT32_MAX});
    // mktime would roll 2023-02-29 over to 1 March, so impossible days need their own refusal, as
    // do missing zeros, missing dashes and trailing characters.
    for (const char* bad : {"2023-02-29", "2023-13-01", "2023-00-10", "2023-1-5", "20230105",
                            "2023-01-05x", "", "abcd-ef-gh", "2023-04-31"}) {
        EXPECT_FALSE(LocalMidnight(bad).has_value()) << bad;
    }
}

TEST(Options, ReadsTheExportArguments) {
    std::string error;
    // Covers both spellings, "--name value" and "--name=value"; the -1 after --type must be read
    // as its value, not as another option.
    auto o = Parse({"--acct", "12", "--register=34", "--type", "-1", "--folio", "甲A", "--clerk",
                    "张三", "--date", "2040-01-02", "--library", "/x/lib.so", "--script", "s.txt"},
                   &error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->acct, 12);
    EXPECT_EQ(o->reg, 34);
    EXPECT_EQ(o->type, -1);
    EXPECT_EQ(o->folio, kv::text::Gbk("甲A"));
    // Two bytes for 甲 and one for A; UTF-8 would give 4.
    EXPECT_EQ(o->folio.size(), 3u);  // GBK bytes
    EXPECT_EQ(o->clerk, kv::text::Gbk("张三"));
    EXPECT_EQ(o->date, Midnight(2040, 1, 2));
    EXPECT_EQ(o->library, "/x/lib.so");
    EXPECT_EQ(o->script, "s.txt");

    auto defaults = Parse({}, &error);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->date, kv::host::TodayLocalMidnight());
    EXPECT_TRUE(defaults->folio.empty());
}

TEST(Options, RefusesBadValuesWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // 4294967296 is 2^32, which would wrap to 0 if cut to 32 bits. An empty value still counts as
    // given, so its message ends right after "not ".
    const Case cases[] = {
        {{"--acct", "12x"}, "--acct wants a 32-bit integer, not 12x"},
        {{"--acct", "4294967296"}, "--acct wants a 32-bit integer, not 4294967296"},
        {{"--type"}, "option --type needs a value"},
        {{"--date", "tomorrow"}, "--date wants a day as YYYY-MM-DD, not tomorrow"},
        {{"--date", "2024-02-30"}, "--date 2024-02-30: that day does not exist"},
        {{"--date", "2023-02-29"}, "--date 2023-02-29: that day does not exist"},
        {{"--frobnicate"}, "unknown option --frobnicate (see --help)"},
        {{"--register", ""}, "--register wants a 32-bit integer, not "},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.args, &error).has_value()) << c.args[0];
        EXPECT_EQ(error, c.says);
    }
}
