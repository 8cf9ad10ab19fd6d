// The reversal's pairing on its own, from rows as a reversal reads them: which original each
// copy of a receipt was made from.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "combine/MergeText.h"
#include "combine/ReversalPairing.h"
#include "platform/text/Gbk.h"

namespace {

using kv::merge::kUnpaired;
using kv::merge::ReversalPosting;

constexpr int32_t kSource = 5;
constexpr std::size_t kNone = kUnpaired;

// A moved original of the source account: its description as its own start, and its compared
// columns (identity) as one text.
ReversalPosting Original(const char* refer, const char* identity, int32_t acct = kSource) {
    ReversalPosting p;
    p.GstAcct = acct;
    p.Refer = refer;
    p.ReferStart = refer;
    p.identity = {identity};
    return p;
}

// The copy a merge writes of an original with this description.
ReversalPosting Copy(const char* ofRefer, const char* identity, int32_t acct = kSource) {
    ReversalPosting p;
    p.TxfrGstAcct = acct;
    p.Refer = kv::merge::CopyDescription(ofRefer, "101", kv::text::Gbk("张三"));
    p.identity = {identity};
    return p;
}

struct PairingX {
    const char* name;
    std::vector<ReversalPosting> originals, copies;
    std::vector<std::size_t> pairs;
};
void PrintTo(const PairingX& c, std::ostream* os) {
    *os << c.name;
}

const PairingX kCases[] = {
    {"ByTheComparedColumns",
     {Original("R1", "80.00 room"), Original("PAY1", "30.00 cash")},
     {Copy("PAY1", "30.00 cash"), Copy("R1", "80.00 room")},
     {1, 0}},
    // Twins alike in every compared column: the copy's description names its own, in either
    // order of the copies.
    {"TwinsByTheirDescriptions",
     {Original("R1", "80.00 room"), Original("ZERO", "80.00 room")},
     {Copy("ZERO", "80.00 room"), Copy("R1", "80.00 room")},
     {1, 0}},
    {"TwinsByTheirDescriptionsInSerialOrder",
     {Original("R1", "80.00 room"), Original("ZERO", "80.00 room")},
     {Copy("R1", "80.00 room"), Copy("ZERO", "80.00 room")},
     {0, 1}},
    // Twins alike in the description too: in Serial order, as the merge writes the copies.
    {"TrueTwinsInSerialOrder",
     {Original("R1", "80.00 room"), Original("R1", "80.00 room")},
     {Copy("R1", "80.00 room"), Copy("R1", "80.00 room")},
     {0, 1}},
    // Both descriptions begin the copy's: the longer one is its original.
    {"TheLongerDescriptionWins",
     {Original("R", "80.00 room"), Original("R1", "80.00 room")},
     {Copy("R1", "80.00 room"), Copy("R", "80.00 room")},
     {1, 0}},
    // A copy whose description begins no original's (changed by hand) takes what the copies
    // naming theirs leave, even when it comes first.
    {"ADescriptionNamingNoneTakesWhatTheOthersLeave",
     {Original("P", "80.00 room"), Original("Q", "80.00 room")},
     {Copy("Z", "80.00 room"), Copy("P", "80.00 room")},
     {1, 0}},
    {"TwoNamingNoneInSerialOrder",
     {Original("P", "80.00 room"), Original("Q", "80.00 room"), Original("R", "80.00 room")},
     {Copy("Y", "80.00 room"), Copy("Q", "80.00 room"), Copy("Z", "80.00 room")},
     {0, 1, 2}},
    // An empty description begins every copy's: it counts over one that begins none.
    {"AnEmptyDescriptionBeginsEveryCopy",
     {Original("Q", "80.00 room"), Original("", "80.00 room")},
     {Copy("Z", "80.00 room")},
     {1}},
    {"ChangedInAComparedColumn",
     {Original("R1", "80.00 room")},
     {Copy("R1", "1.00 room")},
     {kNone}},
    {"OfAnotherAccount",
     {Original("R1", "80.00 room", 6)},
     {Copy("R1", "80.00 room", kSource)},
     {kNone}},
    {"AnOriginalIsTakenOnce",
     {Original("R1", "80.00 room")},
     {Copy("R1", "80.00 room"), Copy("R1", "80.00 room")},
     {0, kNone}},
    {"NoCopies", {Original("R1", "80.00 room")}, {}, {}},
    {"ACopyWithNoPartner", {}, {Copy("R1", "80.00 room")}, {kNone}},
};

class ReversalPairing : public ::testing::TestWithParam<PairingX> {};

TEST_P(ReversalPairing, EachCopyTakesItsOriginal) {
    const PairingX& c = GetParam();
    EXPECT_EQ(kv::merge::PairCopies(c.copies, c.originals), c.pairs);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReversalPairing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- splits ---------------------------------------------------------------------------------

// A row with its serial and three amounts in cents (nullopt: not whole cents).
ReversalPosting WithAmounts(ReversalPosting p, int32_t serial, std::optional<long long> amount,
                            std::optional<long long> foreign, std::optional<long long> memo) {
    p.Serial = serial;
    p.cents = {amount, foreign, memo};
    for (std::size_t a = 0; a < 3; ++a)
        p.amounts[a] = p.cents[a] ? std::to_string(*p.cents[a]) : "~";
    p.place = {"5", "50", "A"};
    p.restored = {"77"};
    return p;
}

TEST(SplitPairing, ARemainderBelongsToTheCopyJustBeforeIt) {
    const auto rows = [](std::vector<int32_t> serials) {
        std::vector<ReversalPosting> out;
        for (int32_t s : serials) out.push_back(WithAmounts({}, s, 0, 0, 0));
        return out;
    };
    const struct {
        std::vector<int32_t> copies, remainders;
        std::vector<std::size_t> of;
    } kCases[] = {
        {{10, 12, 13}, {11, 14}, {0, kNone, 1}},
        {{10, 12}, {11}, {0, kNone}},
        {{10}, {9}, {kNone}},   // before every copy: nobody's
        {{10}, {11, 12}, {0}},  // the second follows a remainder: nobody's
        {{10, 11}, {}, {kNone, kNone}},
        {{}, {11}, {}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(kv::merge::RemaindersOf(rows(c.copies), rows(c.remainders)), c.of);
}

TEST(SplitPairing, CopyAndRemainderAddUpToTheOriginalInEachAmount) {
    const ReversalPosting original = WithAmounts(Original("R1", "room"), 1, 8000, 750, 300);
    const ReversalPosting copy = WithAmounts(Copy("R1", "room"), 20, 3000, 281, 113);
    const ReversalPosting remainder = WithAmounts(Original("R1", "room"), 21, 5000, 469, 187);
    EXPECT_TRUE(kv::merge::Agrees(copy, original, &remainder));
    EXPECT_FALSE(kv::merge::Agrees(copy, original)) << "a part is no whole copy";

    const struct {
        const char* name;
        std::function<void(ReversalPosting& copy, ReversalPosting& remainder)> change;
    } kChanges[] = {
        {"AmountShort", [](auto&, auto& r) { r.cents[0] = 4999; }},
        {"ForeignShort", [](auto&, auto& r) { r.cents[1] = 468; }},
        {"MemoOver", [](auto& c, auto&) { c.cents[2] = 114; }},
        {"NotWholeCents", [](auto&, auto& r) { r.cents[1] = std::nullopt; }},
        {"RemainderElsewhere", [](auto&, auto& r) { r.place[2] = "B"; }},
        {"RemainderChanged", [](auto&, auto& r) { r.identity = {"other"}; }},
        {"RestoredColumnsDiffer", [](auto&, auto& r) { r.restored = {"78"}; }},
        {"CopyChanged", [](auto& c, auto&) { c.identity = {"other"}; }},
    };
    for (const auto& k : kChanges) {
        ReversalPosting c = copy, r = remainder;
        k.change(c, r);
        EXPECT_FALSE(kv::merge::Agrees(c, original, &r)) << k.name;
    }
}

TEST(SplitPairing, ASplitCopyTakesItsOriginalBesideWholeOnes) {
    const std::vector<ReversalPosting> originals = {
        WithAmounts(Original("R1", "room"), 1, 8000, 750, 300),
        WithAmounts(Original("PAY1", "cash"), 2, 3000, 750, 300)};
    const std::vector<ReversalPosting> copies = {
        WithAmounts(Copy("R1", "room"), 20, 3000, 281, 113),
        WithAmounts(Copy("PAY1", "cash"), 22, 3000, 750, 300)};
    const ReversalPosting remainder = WithAmounts(Original("R1", "room"), 21, 5000, 469, 187);
    EXPECT_EQ(kv::merge::PairCopies(copies, originals, {&remainder, nullptr}),
              (std::vector<std::size_t>{0, 1}));
    // Without its remainder the part pairs with nothing.
    EXPECT_EQ(kv::merge::PairCopies(copies, originals), (std::vector<std::size_t>{kNone, 1}));
}

}  // namespace
