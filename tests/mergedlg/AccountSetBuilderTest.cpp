// The account set, room list and target lookups of the merge dialog's construction.
#include "combine/AccountSetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/mergedlg/DlgHotel.h"

using namespace kv::dialogs;
using namespace kv::hotel;
using mergedlgtest::Describe;
using mergedlgtest::G;

namespace {

struct Expected {
    std::vector<std::string> accounts;  // Describe() of each, UTF-8
    std::string roomList;               // UTF-8
    int32_t roomCount;
    std::string targetRoom;  // UTF-8
    std::string targetName;  // UTF-8
};

GuestOptions English(int32_t acct, const std::string& engName) {
    GuestOptions options;
    options.Acct = acct;
    options.EngName = engName;
    return options;
}

GuestOptions GuestAcct(int32_t acct) {
    return English(acct, "");
}

AccountOptions Acct(int32_t acct) {
    AccountOptions options;
    options.Acct = acct;
    return options;
}

StayOptions Reg(int32_t reg, int32_t group = 0) {
    StayOptions options;
    options.Register = reg;
    options.GrpAcct = group;
    return options;
}

class AccountSetTest : public mergedlgtest::DlgHotelTest {
  protected:
    // Guests and stays:
    //   room 101: the target guest 张三 (status 4) and his room-mate 李四 (32)
    //   room 102: 王五 with trailing blanks (4), and Smith, whose Chinese name is blank (4)
    //   room 103: 赵六, who has left (status 2)
    //   room 1'2: 钱七 (4)
    //   the group: 孙八 in 201 (4), 周九 in 202 (checked out, 2), 吴十 without a room (1)
    AccountSetTest() {
        target = hotel.Guest("张三", GuestAcct(1001));
        mate = hotel.Guest("李四", GuestAcct(1002));
        wang = hotel.Guest("王五  ", GuestAcct(1003));
        smith = hotel.Guest("   ", English(1004, "Smith  "));
        zhao = hotel.Guest("赵六", GuestAcct(1005));
        qian = hotel.Guest("钱七", GuestAcct(1006));
        group = hotel.Group("旅行团", Acct(5001));
        company = hotel.Company("公司甲", Acct(8001));
        agent = hotel.Agent("旅行社乙", Acct(8002));

        hotel.Stay(target, "101", 4, Reg(1));
        hotel.Stay(mate, "101", 32, Reg(2));
        hotel.Stay(wang, "102", 4, Reg(3));
        hotel.Stay(smith, "102", 4, Reg(4));
        hotel.Stay(zhao, "103", 2, Reg(5));
        hotel.Stay(qian, "1'2", 4, Reg(6));
        hotel.Stay(hotel.Guest("孙八", GuestAcct(1007)), "201", 4, Reg(7, group));
        hotel.Stay(hotel.Guest("周九", GuestAcct(1008)), "202", 2, Reg(8, group));
        hotel.Stay(hotel.Guest("吴十", GuestAcct(1009)), "", 1, Reg(9, group));
    }

    MergeScope Build(int32_t kind, int32_t acct, const std::string& roomsUtf8,
                     int32_t targetRegister = 1) {
        HostContext host;
        host.TargetAcct = acct;
        host.TargetAcctType = kind;
        host.TargetRegister = targetRegister;
        return BuildMergeScope(query, host, G(roomsUtf8));
    }

    // Rooms in the order the set holds them; stays of one room in any order.
    // A group merge keeps the order of the database instead (byRoom false).
    static void ExpectScope(const MergeScope& scope, const Expected& expected,
                            const std::string& what, bool byRoom = true) {
        std::vector<std::string> got = Describe(scope.Accounts);
        for (std::size_t i = 1; byRoom && i < scope.Accounts.size(); ++i)
            EXPECT_LE(scope.Accounts[i - 1].Room, scope.Accounts[i].Room) << what;
        std::vector<std::string> want = expected.accounts;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << what;
        EXPECT_EQ(scope.RoomList, G(expected.roomList)) << what;
        EXPECT_EQ(scope.RoomCount, expected.roomCount) << what;
        EXPECT_EQ(scope.TargetRoom, G(expected.targetRoom)) << what;
        EXPECT_EQ(scope.TargetName, G(expected.targetName)) << what;
    }

    int32_t target, mate, wang, smith, zhao, qian, group, company, agent;
};

TEST_F(AccountSetTest, RoomMerge) {
    struct Case {
        const char* what;
        int32_t kind, acct;
        const char* rooms;
        Expected expected;
    } cases[] = {
        {"guest target left out of its own room, room-mate kept",
         0,
         1001,
         "101,102",
         {{"2/1002/101/李四", "3/1003/102/王五", "4/1004/102/Smith  "},
          "101,102",
          2,
          "101",
          "张三"}},
        {"company target: everyone in the rooms",
         2,
         8001,
         "101",
         {{"1/1001/101/张三", "2/1002/101/李四"}, "101", 1, "", "公司甲"}},
        {"group target",
         1,
         5001,
         "101",
         {{"1/1001/101/张三", "2/1002/101/李四"}, "101", 1, "", "旅行团"}},
        {"agent target",
         3,
         8002,
         "102",
         {{"3/1003/102/王五", "4/1004/102/Smith  "}, "102", 1, "", "旅行社乙"}},
        {"special target reads TaMain",
         7,
         8001,
         "102",
         {{"3/1003/102/王五", "4/1004/102/Smith  "}, "102", 1, "", "公司甲"}},
        {"negative kind reads TaMain", -1, 8002, "103", {{}, "103", 1, "", "旅行社乙"}},
        {"guest who left contributes nothing", 2, 8001, "103", {{}, "103", 1, "", "公司甲"}},
        {"room given twice: stays once, room twice",
         2,
         8001,
         "101,101",
         {{"1/1001/101/张三", "2/1002/101/李四"}, "101,101", 2, "", "公司甲"}},
        {"trailing comma: an empty second room",
         0,
         1001,
         "101,",
         {{"2/1002/101/李四"}, "101,", 2, "101", "张三"}},
        {"quote in a room number matched literally",
         2,
         8001,
         "1'2",
         {{"6/1006/1'2/钱七"}, "1'2", 1, "", "公司甲"}},
        {"quote cannot end the literal early",
         2,
         8001,
         "x') or ('1'='1",
         {{}, "x') or ('1'='1", 1, "", "公司甲"}},
        {"no such profile leaves the name empty",
         2,
         9999,
         "101",
         {{"1/1001/101/张三", "2/1002/101/李四"}, "101", 1, "", ""}},
        {"empty room text lists nothing", 2, 8001, "", {{}, "", 0, "", "公司甲"}},
    };
    for (const Case& c : cases) ExpectScope(Build(c.kind, c.acct, c.rooms), c.expected, c.what);
}

TEST_F(AccountSetTest, GuestTargetNameAndRoom) {
    // Smith as the target: blank Chinese name, named by the English name with its blanks.
    MergeScope scope = Build(0, smith, "101", 4);
    EXPECT_EQ(scope.TargetName, "Smith  ");
    EXPECT_EQ(scope.TargetRoom, "102");
    // A registration that does not exist: no room.
    EXPECT_EQ(Build(0, target, "101", 999).TargetRoom, "");
}

TEST_F(AccountSetTest, GroupMergeTakesEveryStayOfTheGroup) {
    ExpectScope(Build(1, group, kGroupMarker),
                {{"7/1007/201/", "8/1008/202/", "9/1009//"}, "201,202,", 2, "", "旅行团"},
                "group merge", false);
    // The marker means a group merge for any target kind; an unknown group gives nothing.
    ExpectScope(Build(0, 5999, kGroupMarker), {{}, "", 0, "", ""}, "unknown group");
}

TEST(AccountSetTextTest, GuestName) {
    EXPECT_EQ(GuestName("张三  ", "Zhang"), "张三");
    EXPECT_EQ(GuestName("   ", "Smith  "), "Smith  ");
    EXPECT_EQ(GuestName("", ""), "");
}

// The rooms a cashier types, read character by character: a separator's bytes inside two
// characters (埃珸 is B0 A3 AC 40, its middle bytes those of "，") separate nothing.
TEST(AccountSetTextTest, TypedRooms) {
    const struct {
        const char* typed;  // UTF-8
        std::vector<std::string> rooms;
    } kCases[] = {
        {"101,102", {"101", "102"}},
        {" 101 ，\t102、103\r\n104\n", {"101", "102", "103", "104"}},
        {"　啊　,101,101, ,", {"啊", "101"}},
        {"埃珸1，101", {"埃珸1", "101"}},
        {"1'2", {"1'2"}},
        {",，、", {}},
        {"##########", {"##########"}},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> rooms;
        for (const std::string& r : c.rooms) rooms.push_back(G(r));
        EXPECT_EQ(TypedRooms(G(c.typed)), rooms) << c.typed;
        EXPECT_EQ(JoinRooms(TypedRooms(G(c.typed))), JoinRooms(rooms)) << c.typed;
    }
}

TEST(AccountSetTextTest, RoomCondition) {
    struct Case {
        const char* text;
        const char* condition;
        int32_t count;
    } cases[] = {
        {"101", "'101'", 1},     {"101,102", "'101','102'", 2},
        {"101,", "'101',''", 2}, {",", "''", 1},  // the second field lies beyond the text's length
        {"1'2", "'1''2'", 1},    {"", "", 0},
    };
    for (const Case& c : cases) {
        int32_t count = -1;
        EXPECT_EQ(RoomCondition(c.text, count), c.condition) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

}  // namespace
