#include <gtest/gtest.h>

#include <string>

#include "grid/SortKey.h"
#include "platform/text/Gbk.h"

using kv::grid::CellKey;
using kv::grid::ClassifyCell;
using kv::grid::CompareCells;

namespace {

using Kind = CellKey::Kind;

struct ClassCase {
    const char* text;
    Kind kind;
    double value;
};

TEST(SortKey, ClassifiesNumbersDatesAndTexts) {
    const ClassCase cases[] = {
        {"12", Kind::Number, 12},
        {"-50.00", Kind::Number, -50},
        {"  1001  ", Kind::Number, 1001},
        {"+3.5", Kind::Number, 3.5},
        {".5", Kind::Number, 0.5},
        {"7.", Kind::Number, 7},
        {"12/01/2026", Kind::Date, 20261201},
        {" 2/9/2026 ", Kind::Date, 20260209},
        {"02/29/2024", Kind::Date, 20240229},  // a leap day
        {"02/29/2026", Kind::Text, 0},         // no such day
        {"13/01/2026", Kind::Text, 0},
        {"12/01/26", Kind::Text, 0},  // the year has four digits
        {"12/01/2026x", Kind::Text, 0},
        {"1.2.3", Kind::Text, 0},
        {"-", Kind::Text, 0},
        {"", Kind::Blank, 0},
        {"   ", Kind::Blank, 0},
        {"1e5", Kind::Text, 0},
        {"inf", Kind::Text, 0},
        {"12 34", Kind::Text, 0},
        {"A101", Kind::Text, 0},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CellKey key = ClassifyCell(c.text);
        EXPECT_EQ(key.kind, c.kind);
        if (c.kind == Kind::Number || c.kind == Kind::Date) {
            EXPECT_DOUBLE_EQ(key.value, c.value);
        }
    }
}

struct CompareCase {
    std::string a, b;
    int sign;  // of CompareCells(a, b)
};

int Sign(int v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

TEST(SortKey, ComparesWithinAndBetweenKinds) {
    const CompareCase cases[] = {
        {"9.5", "12", -1},                 // numbers by value, not "9.5" > "12" as text
        {"-50.00", "-5", -1},              //
        {"100.0", "100", 0},               // equal values
        {"12/31/2025", "01/01/2026", -1},  // dates by day, not by text
        {"12/01/2026 ", "12/01/2026", 0},  //
        {"A", "a", -1},                    // texts by bytes: 0x41 < 0x61
        {"ab", "abc", -1},                 // a prefix first
        {kv::text::Gbk("张"), "z", 1},     // a GBK lead byte is above every ASCII byte
        {kv::text::Gbk("李"), kv::text::Gbk("张"), -1},  // C0EE < D5C5
        {"", "   ", 0},                                  // blanks are equal
        // Between kinds: blank < number < date < text, whatever the bytes.
        {"  ", "-1", -1},
        {"5", "01/02/2026", -1},
        {"99", "1a", -1},
        {"01/02/2026", "(none)", -1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(Sign(CompareCells(c.a, ClassifyCell(c.a), c.b, ClassifyCell(c.b))), c.sign);
        EXPECT_EQ(Sign(CompareCells(c.b, ClassifyCell(c.b), c.a, ClassifyCell(c.a))), -c.sign);
    }
}

}  // namespace

namespace {

// The order must be total: for any three cells of mixed kinds, a < b and b < c give a < c.
TEST(SortKey, MixedKindsStillGiveAnOrder) {
    const std::string cells[] = {"10", "5", "1a", "", "01/02/2026", "-3", "abc", "12/31/2025"};
    for (const std::string& a : cells)
        for (const std::string& b : cells)
            for (const std::string& c : cells) {
                const int ab = CompareCells(a, ClassifyCell(a), b, ClassifyCell(b));
                const int bc = CompareCells(b, ClassifyCell(b), c, ClassifyCell(c));
                const int ac = CompareCells(a, ClassifyCell(a), c, ClassifyCell(c));
                if (ab < 0 && bc < 0) {
                    EXPECT_LT(ac, 0) << a << " < " << b << " < " << c;
                }
            }
}

}  // namespace
