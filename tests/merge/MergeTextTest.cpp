// The descriptions a merge writes, cut to their GBK byte widths.
#include <gtest/gtest.h>

#include "combine/MergeText.h"
#include "platform/text/Gbk.h"

namespace {

using kv::text::Gbk;

// Refer, room and name go in and the whole expected description comes out, so a case also pins the
// order of the parts and the arrow at the end.
struct CopyCase {
    const char *refer, *room, *name, *expected;  // UTF-8
};

// How the case shows in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const CopyCase& k, std::ostream* os) {
    *os << k.refer << '|' << k.room << '|' << k.name;
}

class CopyDescriptions : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyDescriptions, CutTo29BytesOnACharacterBoundary) {
    const CopyCase& k = GetParam();
    // Inputs are converted to GBK before the call because the limit counts GBK bytes: a Chinese
    // character takes two there but three in UTF-8.
    std::string text = kv::merge::CopyDescription(Gbk(k.refer), Gbk(k.room), Gbk(k.name));
    EXPECT_EQ(text, Gbk(k.expected));
    // Checked apart from the equality, so an expected text typed too long fails as well.
    EXPECT_LE(text.size(), kv::merge::kCopyReferBytes);
}

// The cut takes the end of the text, arrow included. With R and 1011 the fixed parts use 12 bytes
// and 一 to 八 16 more, 28 in all; 九 would need bytes 29 and 30, so it is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Merge, CopyDescriptions,
    ::testing::Values(
        CopyCase{"R1", "101", "张三", "R1合帐GST101张三->"},
        CopyCase{"  R1  ", "101", "张三", "R1合帐GST101张三->"},                    // refer trimmed
        CopyCase{"", "101", "", "合帐GST101->"},                                    // empty parts
        CopyCase{"RR", "1011", "一二三四五六七", "RR合帐GST1011一二三四五六七->"},  // 29 bytes
        CopyCase{"R", "1011", "一二三四五六七八九", "R合帐GST1011一二三四五六七八"},  // inside 九
        CopyCase{"R", "1011", "一二三四五六七八 九",
                 "R合帐GST1011一二三四五六七八"},  // blank cut off
        CopyCase{"ABCDEFGHIJ", "1234567890", "xyz", "ABCDEFGHIJ合帐GST1234567890xy"},
        CopyCase{"ABCDEFGHIJ", "12345678901", "x", "ABCDEFGHIJ合帐GST12345678901x"}));

struct SummaryCase {
    int kind;
    const char *room, *name, *expected;
};

// How the case shows in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const SummaryCase& k, std::ostream* os) {
    *os << k.kind << '|' << k.room << '|' << k.name;
}

class SummaryDescriptions : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryDescriptions, NameTheTargetByKindIn30Bytes) {
    const SummaryCase& k = GetParam();
    EXPECT_EQ(kv::merge::SummaryDescription(k.kind, Gbk(k.room), Gbk(k.name)), Gbk(k.expected));
}

// Only kind 0 shows the room; the others put a tag in its place, and -1 shares Spc with 4.
// "Comb.->" is 7 bytes, so room 88 and ten characters make 29 and 甲 no longer fits, while room 888
// fills exactly 30.
INSTANTIATE_TEST_SUITE_P(
    Merge, SummaryDescriptions,
    ::testing::Values(
        SummaryCase{0, "888", "王五", "Comb.->888王五"},
        SummaryCase{1, "888", "春之旅", "Comb.->Grp春之旅"},
        SummaryCase{2, "", "华达", "Comb.->Cmp华达"}, SummaryCase{3, "", "环球", "Comb.->Ta环球"},
        SummaryCase{4, "", "某", "Comb.->Spc某"}, SummaryCase{-1, "", "挂帐", "Comb.->Spc挂帐"},
        SummaryCase{0, "88", "一二三四五六七八九十甲乙", "Comb.->88一二三四五六七八九十"},
        SummaryCase{0, "888", "一二三四五六七八九十甲乙", "Comb.->888一二三四五六七八九十"},
        SummaryCase{1, "", "一二三四五六七八九 十", "Comb.->Grp一二三四五六七八九"}));

TEST(MergeTargetFolio, EmptyMeansA) {
    EXPECT_EQ(kv::merge::TargetFolioCode(""), "A");
    EXPECT_EQ(kv::merge::TargetFolioCode("  "), "A");
    EXPECT_EQ(kv::merge::TargetFolioCode("B"), "B");
    EXPECT_EQ(kv::merge::TargetFolioCode(" B "), "B");
}

TEST(MergeTargetFolio, ColumnByKind) {
    EXPECT_STREQ(kv::merge::FolioAccountColumn(0), "GstAcct");
    EXPECT_STREQ(kv::merge::FolioAccountColumn(1), "GrpAcct");
    // 7 and -1 stand for kinds without a case of their own, which share the company column.
    for (int kind : {2, 3, 7, -1}) EXPECT_STREQ(kv::merge::FolioAccountColumn(kind), "CompAcct");
}

}  // namespace
