#include <gtest/gtest.h>

#include <string>

#include "platform/text/Format.h"

using kv::text::Format;

namespace {

TEST(Format, PrintfFormatsIntoString) {
    EXPECT_EQ(Format("Serial=%d", 42), "Serial=42");
    EXPECT_EQ(Format("Acct=%d", -7), "Acct=-7");
    EXPECT_EQ(Format("%2.2d:%2.2d:%2.2d", 8, 5, 9), "08:05:09");
    EXPECT_EQ(Format("%s", ""), "");
    EXPECT_EQ(Format("%-12.2f|", 3.5), "3.50        |");
}

TEST(Format, WidthsCountBytes) {
    // 合帐 is four GBK bytes: "%-6s" pads it with two blanks, not four.
    EXPECT_EQ(Format("%-6s|", "\xBA\xCF\xD5\xCA"), "\xBA\xCF\xD5\xCA  |");
    EXPECT_EQ(Format("%-30s", "x").size(), 30u);
}

TEST(Format, LongTextIsNotCut) {
    const std::string big(10000, 'x');
    EXPECT_EQ(Format("<%s>", big.c_str()), "<" + big + ">");
    // Around the size of the first pass's buffer.
    for (std::size_t n : {253u, 254u, 255u, 256u, 257u}) {
        const std::string text(n, 'y');
        EXPECT_EQ(Format("%s", text.c_str()), text) << n;
    }
}

}  // namespace
