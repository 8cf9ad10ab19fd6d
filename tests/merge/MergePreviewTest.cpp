// The confirmation's figures: the ticked count, debit and credit, and each source folio's and
// the target folio's balance now and after, as the merge will change them.
#include "combine/MergePreview.h"
#include "platform/text/Gbk.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

struct PreviewCase {
    const char* name;
    int32_t kind, acct;
    const char* folio;
    const char *room, *targetName;
    std::vector<std::string> ticks;
    std::vector<std::string> lines;  // UTF-8
};

// The case's name in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

// Seeded balances (MergeHotel.cpp): folio 5A 50.00, 5B 45.50, 6A 0, 6B -24.99, 501A 10.00,
// company 701 A 0; company 701 has no folio C.
const PreviewCase kCases[] = {
    {"GuestTargetBothFoliosOfTwoGuests",
     0,
     kTargetGuest,
     "A",
     "888",
     "王五",
     {"R1", "PAY1", "R3", "CENT"},
     {"已选帐目: 4 笔", "借方: 125.50  贷方: 54.99", "101 张三 帐本 A: 50.00 -> 0.00",
      "101 张三 帐本 B: 45.50 -> 0.00",
      "V号楼层1 X一二三四五六七八九十甲乙丙丁戊己庚辛壬Y 帐本 B: -24.99 -> 0.00",
      "目标 888 王五 帐本 A: 10.00 -> 80.51"}},
    {"TargetWithoutTheFolio",
     2,
     kCompany,
     "C",
     "",
     "华达公司",
     {"押金1234"},
     {"已选帐目: 1 笔", "借方: 25.00  贷方: 0.00",
      "V号楼层1 X一二三四五六七八九十甲乙丙丁戊己庚辛壬Y 帐本 A: 0.00 -> -25.00",
      "目标 华达公司 帐本 C: 无此帐本"}},
};

class MergePreview : public MergeHotel, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(MergePreview, LinesShowTheTicksAndTheBalancesBeforeAndAfter) {
    const PreviewCase& c = GetParam();
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, c.ticks));
    const MergeTarget target = Target(c.kind, c.acct, c.folio, c.room, c.targetName);
    std::vector<std::string> lines;
    for (const std::string& line : kv::dialogs::MergePreviewLines(
             *ws->query, target, ws->accounts, ws->postings, ws->tickedDebit, ws->tickedCredit))
        lines.push_back(kv::text::Utf8FromGbk(line));
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergePreview, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mergetest
