// The transaction groups and codes the merge dialog filters by.
#include "combine/TransCodes.h"

#include <gtest/gtest.h>

#include "platform/text/Gbk.h"
#include "tests/mergedlg/DlgHotel.h"

using namespace kv::dialogs;
using mergedlgtest::G;

namespace {

// Fills the group and code tables for each test and checks which rows ReadTransGroups and
// ReadTransCodes return, and, without a database, the SQL text TransCodeStatement builds. The
// seeded rows carry the special cases: names with trailing blanks, a group with a quote in its
// code, an inactive group, an inactive code, and a code with no group.
class TransCodesTest : public mergedlgtest::DlgHotelTest {
  protected:
    TransCodesTest() {
        hotel.TransGroup("R", "房费  ");
        hotel.TransGroup("F", "餐饮");
        hotel.TransGroup("A'B", "引号");
        hotel.TransGroup("X", "停用", 0);
        hotel.TransCode(10, "房费", "R");
        hotel.TransCode(20, "餐费  ", "F");
        hotel.TransCode(21, "酒水", "F");
        hotel.TransCode(30, "引号组", "A'B");
        hotel.TransCode(40, "停用码", "R", 0);
        hotel.TransCode(101, "现金", "");
    }

    static std::vector<std::string> Texts(const std::vector<CodeRow>& rows) {
        std::vector<std::string> out;
        for (const CodeRow& r : rows) out.push_back(r.Code + " " + kv::text::Utf8FromGbk(r.Descp));
        return out;
    }
};

TEST_F(TransCodesTest, ActiveGroupsTrimmedByCode) {
    EXPECT_EQ(Texts(ReadTransGroups(query)),
              (std::vector<std::string>{"A'B 引号", "F 餐饮", "R 房费"}));
}

TEST_F(TransCodesTest, CodesOfTheSelectedGroups) {
    // An empty list means no group condition, so 101, which belongs to no group, appears in that
    // case only. Groups are compared for equality: A does not find A'B.
    struct Case {
        std::vector<std::string> groups;
        std::vector<std::string> codes;
    } cases[] = {
        {{}, {"10 房费", "20 餐费", "21 酒水", "30 引号组", "101 现金"}},
        {{"F", "R"}, {"10 房费", "20 餐费", "21 酒水"}},
        {{"A'B"}, {"30 引号组"}},
        {{"X"}, {}},
        {{"A"}, {}},  // a prefix of A'B
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(ReadTransCodes(query, c.groups)), c.codes);
}

// The OR list needs its parentheses because AND binds tighter; without them the status test would
// cover the first group only. The quote in A'B is doubled to stay inside the literal.
TEST(TransCodeStatementTest, GroupConditionsJoinedInOrder) {
    EXPECT_EQ(TransCodeStatement({}),
              "SELECT [Code],[Descp] FROM [dbo].[TRNCFG] WHERE TRNCFG.Status=1 ORDER BY [Code]");
    EXPECT_EQ(TransCodeStatement({"R", "A'B"}),
              "SELECT [Code],[Descp] FROM [dbo].[TRNCFG] WHERE TRNCFG.Status=1 AND "
              "(TRNCFG.TrnGroup='R' OR TRNCFG.TrnGroup='A''B') ORDER BY [Code]");
}

}  // namespace
