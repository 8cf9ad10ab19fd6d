// The reversal's pairing on its own, from rows as a reversal reads them: which original each
// copy of a receipt was made from.
#include <gtest/gtest.h>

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

}  // namespace
