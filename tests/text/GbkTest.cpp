#include <gtest/gtest.h>

#include <string>

#include "platform/text/Gbk.h"

using namespace kv::text;

namespace {

const std::string kHezhang = "\xBA\xCF\xD5\xCA";  // 合帐
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(Gbk, ChineseAndAsciiRoundTrip) {
    const std::string utf8 = "选择合帐的房间 Room 101, 张三 &O. 确 定";
    const std::string gbk = GbkFromUtf8(utf8);
    EXPECT_TRUE(IsWellFormedGbk(gbk));
    EXPECT_EQ(Utf8FromGbk(gbk), utf8);
    EXPECT_EQ(GbkFromUtf8("合帐"), kHezhang);
    EXPECT_EQ(Gbk("合帐"), kHezhang);
    EXPECT_EQ(Utf8FromGbk(kHezhang), "合帐");
}

TEST(Gbk, QStringRoundTrip) {
    const QString text = QString::fromUtf8("合帐失败!");
    const std::string gbk = FromQString(text);
    EXPECT_EQ(gbk.size(), 9u);  // four two-byte characters and '!'
    EXPECT_EQ(ToQString(gbk), text);
    EXPECT_TRUE(ToQString("").isEmpty());
}

struct ToGbkCase {
    const char* name;
    std::string utf8;
    std::string gbk;
};

// A character GBK cannot hold, or broken UTF-8, becomes one '?' and the rest is kept.
TEST(Gbk, UnmappableOrBrokenUtf8BecomesQuestionMark) {
    const ToGbkCase cases[] = {
        {"emoji",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"emoji between Chinese", "合\xF0\x9F\x98\x80帐",
         kHezhang.substr(0, 2) + "?" + kHezhang.substr(2)},
        {"Hangul", "\xED\x95\x9C", "?"},
        {"truncated sequence at end", "ab\xE5\x90", "ab?"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"lead byte before ASCII", "\xC3(", "?("},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string gbk = GbkFromUtf8(c.utf8);
        EXPECT_EQ(gbk, c.gbk);
        EXPECT_TRUE(IsWellFormedGbk(gbk));
    }
}

// What the conversion would turn into '?' is told apart from a '?' typed as such.
TEST(Gbk, FitsGbkTellsWhatWouldBecomeAQuestionMark) {
    for (const char* fits : {"错 房", "a?b", "\xE2\x82\xAC" /* the euro sign */, ""})
        EXPECT_TRUE(FitsGbk(fits)) << fits;
    for (const char* lost : {"错房\xF0\x9F\x98\x80", "\xED\x95\x9C", "ab\xE5\x90", "a\x80z"})
        EXPECT_FALSE(FitsGbk(lost)) << lost;
}

struct FromGbkCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

// Every malformed byte is one U+FFFD; the characters around it survive.
TEST(Gbk, MalformedGbkBecomesReplacementCharacter) {
    const FromGbkCase cases[] = {
        {"lone lead byte at end", "ab\xBA", "ab" + kReplacement},
        {"lead byte before ASCII trail",
         "\xBA"
         "1" +
             kHezhang.substr(2),
         kReplacement + "1帐"},
        {"0xFF", "\xFF" + kHezhang, kReplacement + "合帐"},
        {"NUL", std::string("a\0b", 3), "a" + kReplacement + "b"},
        {"lead then 0x7F", "\xBA\x7F", kReplacement + "\x7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsWellFormedGbk(c.gbk));
        EXPECT_EQ(Utf8FromGbk(c.gbk), c.utf8);
    }
}

// Control bytes pass unchanged; a well-formed character without a mapping is one U+FFFD and
// the characters after it survive.
TEST(Gbk, ControlBytesAndUnmappedCharacters) {
    EXPECT_EQ(Utf8FromGbk("\x01x"), "\x01x");
    EXPECT_EQ(Utf8FromGbk("\xAA\xA1" + kHezhang), kReplacement + "合帐");
    EXPECT_EQ(Utf8FromGbk("a\xBA\x7F" + kHezhang), "a" + kReplacement + "\x7F合帐");
}

TEST(Gbk, SanitizeReplacesOnlyMalformedBytes) {
    EXPECT_EQ(SanitizeGbk(kHezhang + "ok"), kHezhang + "ok");
    EXPECT_EQ(SanitizeGbk("\x81\x40"), "\x81\x40");  // 丂: a trail byte in the ASCII range
    EXPECT_EQ(SanitizeGbk("ab\xBA"), "ab?");
    EXPECT_EQ(SanitizeGbk("\xBA'"), "?'");  // a lone lead byte must not swallow a quote
    EXPECT_EQ(SanitizeGbk(std::string("x\0y", 3)), "x?y");
    EXPECT_EQ(SanitizeGbk("\x80\xFF"), "\x80?");  // 0x80 is the euro sign
    EXPECT_TRUE(IsWellFormedGbk(""));
}

// What the cashier types reaches the database as GBK that reads back as what was typed, or
// as '?' where GBK has no character for it. iconv's GBK writes U+20AC as the single byte 0x80.
TEST(Gbk, EuroSignReadsBackAsTyped) {
    const std::string gbk = GbkFromUtf8("5€");
    EXPECT_TRUE(IsWellFormedGbk(gbk));
    const std::string back = Utf8FromGbk(gbk);
    EXPECT_TRUE(back == "5€" || back == "5?") << back;
}

}  // namespace
