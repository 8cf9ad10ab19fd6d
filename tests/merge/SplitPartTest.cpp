// The split's arithmetic on its own: what the prompt accepts of a typed amount, the part it
// gives, the prompt's texts, and the two pieces' amounts, which add up to the original exactly
// and are the nearest cents to the proportional share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "combine/SplitPart.h"
#include "platform/text/Gbk.h"

namespace {

using kv::merge::Pieces;
using kv::merge::ProportionalCents;
using kv::merge::ReadSplitEntry;
using kv::merge::SplitPieces;

TransItem Posting(int code, double amount, const char* refer = "R1") {
    TransItem p;
    p.TransCode = code;
    p.Amount = amount;
    std::strncpy(p.Refer, refer, sizeof p.Refer - 1);
    return p;
}
// A charge of 100.00 and a payment of 30.00 (the grid shows it -30.00).
const TransItem kCharge = Posting(10, 100.00), kCredit = Posting(120, 30.00);

struct EntryX {
    const char* name;
    const TransItem* posting;
    const char* typed;
    bool accepted;
    long long part;  // when accepted: cents with the stored sign, 0 for the whole amount
};
void PrintTo(const EntryX& c, std::ostream* os) {
    *os << c.name;
}
// clang-format off
const EntryX kEntries[] = {
    {"APart", &kCharge, "33.33", true, 3333},
    {"BlanksAround", &kCharge, " \t33.33  ", true, 3333},
    {"OneDecimal", &kCharge, "33.3", true, 3330},
    {"NoDecimals", &kCharge, "33", true, 3300},
    {"ZerosBeyondTheCents", &kCharge, "33.3300", true, 3333},
    {"PlusSign", &kCharge, "+33.33", true, 3333},
    {"OneCent", &kCharge, "0.01", true, 1},
    {"JustUnderTheAmount", &kCharge, "99.99", true, 9999},
    {"TheFullAmountRemovesTheSplit", &kCharge, "100.00", true, 0},
    {"TheFullAmountWithoutDecimals", &kCharge, "100", true, 0},
    {"ACreditsPartAsShown", &kCredit, "-10", true, 1000},
    {"ACreditsFullAmount", &kCredit, "-30.00", true, 0},
    // The prompt's refusals.
    {"Zero", &kCharge, "0", false, 0},
    {"ZeroWithDecimals", &kCharge, "0.00", false, 0},
    {"MinusZero", &kCredit, "-0.00", false, 0},
    {"SignReversed", &kCharge, "-33.33", false, 0},
    {"ACreditsSignReversed", &kCredit, "10.00", false, 0},
    {"MoreThanTheAmount", &kCharge, "100.01", false, 0},
    {"MoreThanACreditsAmount", &kCredit, "-30.01", false, 0},
    {"AFractionOfACent", &kCharge, "33.333", false, 0},
    {"AFractionOfACentFurtherOn", &kCharge, "33.3301", false, 0},
    {"NotANumber", &kCharge, "abc", false, 0},
    {"Empty", &kCharge, "", false, 0},
    {"Blank", &kCharge, "   ", false, 0},
    {"TrailingText", &kCharge, "33.33元", false, 0},
    {"Exponent", &kCharge, "1e1", false, 0},
    {"DecimalComma", &kCharge, "33,33", false, 0},
    {"TwoPoints", &kCharge, "3.3.3", false, 0},
    {"TwoSigns", &kCharge, "--1", false, 0},
    {"OnlyAPoint", &kCharge, ".", false, 0},
    {"SixteenDigits", &kCharge, "1234567890123456", false, 0},
};
// clang-format on

class SplitEntries : public ::testing::TestWithParam<EntryX> {};

TEST_P(SplitEntries, WholeCentsOfThePostingsSignWithinItsAmount) {
    const EntryX& c = GetParam();
    const kv::merge::SplitEntry entry = ReadSplitEntry(kv::text::Gbk(c.typed), *c.posting);
    EXPECT_EQ(entry.accepted, c.accepted);
    EXPECT_EQ(entry.part, c.accepted ? c.part : 0);
}

INSTANTIATE_TEST_SUITE_P(Split, SplitEntries, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// A posting whose amount is not whole cents (damage another program left) takes no part.
TEST(SplitEntry, APostingNotInWholeCentsTakesNoPart) {
    const TransItem damaged = Posting(10, 80.005);
    for (const char* typed : {"40", "80.00", "80.01", "80.005"})
        EXPECT_FALSE(ReadSplitEntry(typed, damaged).accepted) << typed;
}

TEST(SplitEntry, ThePromptShowsThePostingAndItsPartAsTheGridDoes) {
    TransItem charge = kCharge, credit = kCredit;
    EXPECT_EQ(kv::merge::SplitPromptText(charge), "100.00");
    EXPECT_EQ(kv::merge::SplitPromptText(credit), "-30.00");
    charge.Part = 3333;
    credit.Part = 1000;
    EXPECT_EQ(kv::merge::SplitPromptText(charge), "33.33");
    EXPECT_EQ(kv::merge::SplitPromptText(credit), "-10.00");
    EXPECT_EQ(kv::text::Utf8FromGbk(kv::merge::SplitPostingText(credit)),
              "帐项 120  R1  金额 -30.00");
    // A part equal to the whole amount is no split.
    charge.Part = 10000;
    EXPECT_EQ(kv::merge::SplitPartOf(charge), 0);
    EXPECT_EQ(kv::merge::SplitPromptText(charge), "100.00");
}

TEST(SplitPieces, ProportionalCentsRoundHalfAwayFromZero) {
    const struct {
        long long cents, part, whole, share;
    } kCases[] = {
        {750, 3000, 8000, 281},    // 281.25
        {300, 3000, 8000, 113},    // 112.5
        {-300, 3000, 8000, -113},  // -112.5
        {5, 1500, 3000, 3},        // 2.5
        {-5, 1500, 3000, -3},      // -2.5
        {750, -3000, -8000, 281},  // a negative amount and its part
        {750, 0, 8000, 0},         //
        {1300, 3333, 10000, 433},  // 433.29
        {999999999999999, 999999999999998, 999999999999999, 999999999999998},  // exact
        {-999999999999999, 1, 999999999999999, -1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ProportionalCents(c.cents, c.part, c.whole), c.share)
            << c.cents << " * " << c.part << " / " << c.whole;
}

// For every part of a few amounts: the pieces add up to the original in each column, and the
// copy's share is the nearest cent to the exact proportion (a half cent away from zero).
TEST(SplitPieces, AddUpExactlyAndAreTheNearestCents) {
    const struct {
        long long amount;
        std::optional<long long> foreign, memo;
    } kOriginals[] = {{10000, 1300, -777}, {-2499, 750, 300}, {4550, std::nullopt, 0}, {1, 7, -7}};
    for (const auto& o : kOriginals) {
        const long long step = o.amount < 0 ? -1 : 1;
        for (long long part = step; part != o.amount + step; part += step) {
            const SplitPieces p = Pieces(o.amount, part, o.foreign, o.memo);
            ASSERT_EQ(p.amount, part);
            ASSERT_EQ(p.amount + p.remainderAmount, o.amount);
            const std::pair<std::optional<long long>,
                            std::pair<std::optional<long long>, std::optional<long long>>>
                columns[] = {{o.foreign, {p.foreign, p.remainderForeign}},
                             {o.memo, {p.memo, p.remainderMemo}}};
            for (const auto& [original, pieces] : columns) {
                ASSERT_EQ(pieces.first.has_value(), original.has_value());
                ASSERT_EQ(pieces.second.has_value(), original.has_value());
                if (!original) continue;
                ASSERT_EQ(*pieces.first + *pieces.second, *original);
                // |share * amount - original * part| <= |amount| / 2
                const long long error = *pieces.first * o.amount - *original * part;
                ASSERT_LE(2 * std::llabs(error), std::llabs(o.amount))
                    << *original << " for " << part << " of " << o.amount;
            }
        }
    }
}

}  // namespace
