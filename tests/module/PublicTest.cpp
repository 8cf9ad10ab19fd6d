/*
 * Tests two text helpers: one picks the n-th field, counted from 1, out of a comma-separated list,
 * the other gives the local time as HH:MM:SS. The list rules are a table run through one loop,
 * while the clock, which cannot be fixed, is compared with readings taken around the call.
 */
#include "platform/text/ClockText.h"
#include "platform/text/ListField.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <regex>
#include <string>

namespace {

struct FieldCase {
    std::string text;
    int n;
    bool found;
    std::string field;
};

TEST(GetListField, FollowsTheCommaRules) {
    const FieldCase cases[] = {
        {"101,102,103", 1, true, "101"},
        {"101,102,103", 2, true, "102"},
        {"101,102,103", 3, true, "103"},
        {"101,102,103", 4, false, ""},
        {"101,102,103", 0, false, ""},
        {"101,102,103", -1, false, ""},
        {"101,102,103", INT_MIN, false, ""},
        {"101,102,103", INT_MAX, false, ""},
        {"101", 1, true, "101"},  // no comma: one field
        {"101", 2, false, ""},
        {"", 1, false, ""},  // n above the length 0
        {"", 0, false, ""},
        {"a,,b", 2, true, ""},  // an empty field between two commas counts
        {"a,,b", 3, true, "b"},
        {"a,", 2, true, ""},  // and one after a trailing comma
        {",", 1, true, ""},
        {",", 2, false, ""},   // two fields, but n is above the length 1
        {",,", 3, false, ""},  // likewise
        {",,a", 3, true, "a"},
        {" 101 , 102", 1, true, " 101 "},  // not trimmed
        {" 101 , 102", 2, true, " 102"},
        {"##########", 1, true, "##########"},
        {"\xBA\xCF,\xD5\xCA", 2, true, "\xD5\xCA"},  // GBK bytes pass through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "' n=" + std::to_string(c.n));
        // Stale text on entry shows that a failed lookup empties the output and does not leave it
        // alone.
        std::string field = "left over";
        EXPECT_EQ(GetListField(c.text, field, c.n), c.found);
        EXPECT_EQ(field, c.field);
    }
}

TEST(GetClockText, IsTheLocalTimeOfDay) {
    auto clock = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        char buf[16];
        std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
        return std::string(buf);
    };
    // The second may change during the call, so either reading is accepted: with 12:00:59 before
    // and 12:01:00 after, both texts are right.
    const std::time_t before = std::time(nullptr);
    const std::string text = GetClockText();
    const std::time_t after = std::time(nullptr);
    // regex_match needs the whole text to fit, so a missing leading zero or a trailing character
    // fails.
    EXPECT_TRUE(std::regex_match(text, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
        << text;
    EXPECT_TRUE(text == clock(before) || text == clock(after)) << text;
}

}  // namespace
