#include <gtest/gtest.h>

#include <string>

#include "platform/text/Cut.h"

using namespace kv::text;

namespace {

// GBK: 合 BA CF, 帐 D5 CA, 丂 81 40 (trail byte in the ASCII range), 啊 B0 A1 (trail byte in
// the lead byte range, so boundaries are only known by walking from the start).
const std::string He = "\xBA\xCF", Zhang = "\xD5\xCA", Kao = "\x81\x40", A = "\xB0\xA1";

struct CutCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::string cut;    // CutBytes
    std::string fixed;  // FixedWidth
};

TEST(Cut, CutBytesAndFixedWidthNeverSplitACharacter) {
    const CutCase cases[] = {
        {"shorter ASCII", "ab", 4, "ab", "ab  "},
        {"exact ASCII", "abcd", 4, "abcd", "abcd"},
        {"longer ASCII", "abcdef", 4, "abcd", "abcd"},
        {"width 0", "abc", 0, "", ""},
        {"empty text", "", 3, "", "   "},
        {"cut between characters", He + Zhang, 2, He, He},
        {"cut inside the second character", He + Zhang, 3, He, He + " "},
        {"cut inside the first character", He, 1, "", " "},
        {"exact two-byte text", He + Zhang, 4, He + Zhang, He + Zhang},
        {"ASCII then two-byte", "a" + He, 2, "a", "a "},
        {"trail byte in ASCII range", Kao + "a", 1, "", " "},
        {"trail byte in ASCII range kept whole", Kao + "a", 2, Kao, Kao},
        {"trail byte in lead range", A + A + A, 3, A, A + " "},
        {"trail byte in lead range, odd start", "x" + A + A, 4, "x" + A, "x" + A + " "},
        {"six-byte room name cut", "10" + He + Zhang + "x", 6, "10" + He + Zhang,
         "10" + He + Zhang},
        {"six-byte cut one byte short", "101" + He + Zhang, 6, "101" + He, "101" + He + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutBytes(c.text, c.width), c.cut);
        EXPECT_EQ(FixedWidth(c.text, c.width), c.fixed);
        EXPECT_EQ(FixedWidth(c.text, c.width).size(), c.width);
    }
}

struct TrimCase {
    std::string text, right, left, both;
};

TEST(Cut, TrimRemovesOnlyWhiteSpace) {
    const TrimCase cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"a", "a", "a", "a"},
        {"  a b  ", "  a b", "a b  ", "a b"},
        {"\t\r\n\v\fx\t\r\n\v\f", "\t\r\n\v\fx", "x\t\r\n\v\f", "x"},
        {"12.50       ", "12.50", "12.50       ", "12.50"},
        {" " + He + " ", " " + He, He + " ", He},
        // A trail byte is never white space, so no character loses a byte.
        {Kao + A, Kao + A, Kao + A, Kao + A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(TrimRight(c.text), c.right);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(Trim(c.text), c.both);
    }
}

}  // namespace
