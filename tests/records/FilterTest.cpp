// The filters, sorts and free queries the module runs on the record classes and the
// transaction-code tables select what they are meant to.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/records/ColumnValues.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

using kv::hotel::HotelBuilder;
using kv::text::Gbk;
using kv::text::TrimRight;

// The builder writes through the same connection that the queries under test read, so each test
// inserts its rows through h() first and then queries.
class FilterTest : public RecordsTest {
  protected:
    // Made on first use because db is opened only in SetUp, after the fixture is constructed.
    // Later calls return the same builder, which is destroyed before the base class's db that it
    // was built on.
    HotelBuilder& h() {
        if (!builder_) builder_ = std::make_unique<HotelBuilder>(db);
        return *builder_;
    }

    // Rows of a free query: the first column by name, the second by position 1.
    std::vector<std::pair<std::string, std::string>> FreeQuery(const std::string& sql,
                                                               const char* firstName) {
        std::vector<std::pair<std::string, std::string>> rows;
        CRecordset rs(&db);
        rs.Open(CRecordset::snapshot, sql.c_str());
        // An empty result skips the loop, so MoveFirst runs only when there is a row to move to.
        if (rs.GetRecordCount() > 0) {
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                std::string first, second;
                rs.GetFieldValue(firstName, first);
                // Positions count from 0, so 1 is the second column. The cast picks the overload
                // that takes a position rather than a column name.
                rs.GetFieldValue(static_cast<short>(1), second);
                // Trailing blanks go here, so a code stored as "FB  " compares as "FB". A test on
                // this helper cannot tell padded text from unpadded.
                rows.emplace_back(TrimRight(first), TrimRight(second));
            }
        }
        rs.Close();
        return rows;
    }

  private:
    std::unique_ptr<HotelBuilder> builder_;
};

// The rooms are returned in the order the recordset delivers them, without sorting here, so a test
// on the result also tests m_strSort.
std::vector<std::string> OccupiedRooms(CDatabase& db) {
    std::vector<std::string> rooms;
    CRoomTbl rs(&db);
    rs.m_strFilter = "status1 like 'O%'";
    rs.m_strSort = "Room";
    rs.Open(CRecordset::snapshot);
    if (rs.GetRecordCount() > 0)
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) rooms.push_back(rs.Room);
    rs.Close();
    return rooms;
}

// The prefix filter takes "O", "OD" and "OOO" but neither "VC" nor the empty status. As text
// "1001" comes before "105", since they first differ at '0' against '5', and "9" comes last;
// sorted as numbers, 9 would come first.
TEST_F(FilterTest, OccupiedRoomsSortedByRoomAsText) {
    h().Room("201", "O");
    h().Room("1001", "OD");
    h().Room("301", "VC");
    h().Room("105", "O");
    h().Room("110", "");
    h().Room("9", "OOO");
    EXPECT_EQ(OccupiedRooms(db), (std::vector<std::string>{"1001", "105", "201", "9"}));
}

TEST_F(FilterTest, NoOccupiedRoomGivesNoRow) {
    h().Room("301", "VC");
    h().Room("302", "V");
    EXPECT_TRUE(OccupiedRooms(db).empty());
}

// The in-house guests of chosen rooms, as the merge dialog reads them (guest target and other
// targets), through CGstLogTbl.
struct InHouse {
    // The defaulted comparison covers every field, so EXPECT_EQ on whole vectors also catches a
    // name paired with the wrong stay.
    int32_t Register, Acct;
    std::string Room, ChnName, EngName;
    bool operator==(const InHouse&) const = default;
};

// The recordset reads two tables, so the filter must hold the join condition as well as the
// selection. Names are returned untrimmed, with the blanks they were stored with.
std::vector<InHouse> InHouseGuests(CDatabase& db, const std::string& filter) {
    std::vector<InHouse> rows;
    CGstLogTbl rs(&db);
    rs.m_strFilter = filter;
    rs.m_strSort = "Reservation.Room";
    rs.Open();
    if (rs.GetRecordCount() != 0)
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            rows.push_back({rs.Register, rs.Acct, rs.Room, rs.ChnName, rs.EngName});
    rs.Close();
    // Ordered by room; the rows of one room come in the database's order, so compare those
    // sorted.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const InHouse& a, const InHouse& b) { return a.Room < b.Room; }));
    // This must come after the is_sorted check, which would otherwise pass whatever order the
    // database gave. Register breaks ties within a room, so the result can be compared with a
    // fixed list.
    std::sort(rows.begin(), rows.end(), [](const InHouse& a, const InHouse& b) {
        return std::tie(a.Room, a.Register) < std::tie(b.Room, b.Register);
    });
    return rows;
}

// Gives the inside of an in(...) list, each room through SqlLiteral so that an apostrophe in a
// room name does not end the literal. An empty vector gives an empty string, so callers pass at
// least one room.
std::string RoomCondition(const std::vector<std::string>& rooms) {
    std::string list;
    for (const auto& r : rooms) list += (list.empty() ? "" : ",") + SqlLiteral(r);
    return list;
}

// Each stay that must not appear fails just one condition: the room is chosen but the status is 1,
// or the status is 4 but the room is not chosen.
TEST_F(FilterTest, InHouseGuestsOfChosenRooms) {
    auto target = h().Guest("目标");
    auto mate = h().Guest("同屋");
    auto other = h().Guest("", {.EngName = "SMITH  "});
    auto left = h().Guest("离店");
    auto away = h().Guest("别处");
    auto quoted = h().Guest("引号");
    auto t = h().Stay(target, "101", 4);
    auto m = h().Stay(mate, "101", 32);
    auto o = h().Stay(other, "102", 4);
    auto o2 = h().Stay(other, "101", 4);  // a second in-house stay of the same guest
    h().Stay(left, "102", 1);             // reserved, not in house
    h().Stay(away, "103", 4);             // not a chosen room
    auto q = h().Stay(quoted, "1'04", 4);

    const std::string rooms = RoomCondition({"101", "102", "1'04"});
    // The parentheses around the two states matter. "and" binds tighter than "or", so without them
    // a stay with status 4 would escape the room condition and one with status 32 would escape the
    // join.
    const std::string join =
        "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
        "Reservation.status=32) and ";
    // Within a room the expected order is that of Register, which for room 101 puts T before M
    // before O2, the order in which the stays were made.
    const InHouse T{t.Register, target, "101", Gbk("目标"), ""};
    const InHouse M{m.Register, mate, "101", Gbk("同屋"), ""};
    const InHouse O2{o2.Register, other, "101", "", "SMITH  "};
    const InHouse O{o.Register, other, "102", "", "SMITH  "};
    const InHouse Q{q.Register, quoted, "1'04", Gbk("引号"), ""};

    // A guest target: the target's own stays are left out.
    EXPECT_EQ(InHouseGuests(db, join + "reservation.GstAcct<>" + std::to_string(target) +
                                    " and reservation.Room in(" + rooms + ")"),
              (std::vector<InHouse>{Q, M, O2, O}));
    // Any other target: every in-house guest of the rooms ("1'04" sorts before "101").
    EXPECT_EQ(InHouseGuests(db, join + " reservation.Room in(" + rooms + ")"),
              (std::vector<InHouse>{Q, T, M, O2, O}));
}

// The filter names only the group, so stays with status 4, 1, 0 and 32 must all come back, the one
// without a room included.
TEST_F(FilterTest, GroupStaysOfAnyState) {
    auto group = h().Group("旅行团");
    auto otherGroup = h().Group("别的团");
    auto a = h().Stay(h().Guest("甲"), "201", 4, {.GrpAcct = group});
    auto b = h().Stay(h().Guest("乙"), "202", 1, {.GrpAcct = group});  // left or reserved
    auto c = h().Stay(h().Guest("丙"), "", 0, {.GrpAcct = group});     // no room yet
    auto d = h().Stay(h().Guest("丁"), "201", 32, {.GrpAcct = group});
    h().Stay(h().Guest("戊"), "203", 4, {.GrpAcct = otherGroup});
    h().Stay(h().Guest("己"), "204", 4);

    CReservationTbl rs(&db);
    rs.m_strFilter = "GrpAcct=" + std::to_string(group) + " ";
    rs.Open();
    std::vector<int32_t> registers;
    if (rs.GetRecordCount() != 0)
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) registers.push_back(rs.Register);
    rs.Close();
    // The filter asks for no order, so the registers are sorted before they are compared. The
    // expected list relies on registers rising in the order the stays were made.
    std::sort(registers.begin(), registers.end());
    EXPECT_EQ(registers, (std::vector<int32_t>{a.Register, b.Register, c.Register, d.Register}));

    // The rooms of the group's stays, each once, without the stay that has none.
    auto rooms = FreeQuery("SELECT DISTINCT room, GrpAcct FROM [dbo].[Reservation] WHERE GrpAcct=" +
                               std::to_string(group) + " AND room IS NOT NULL AND room<>''",
                           "room");
    // DISTINCT promises no order either. Stays a and d share room 201 and give one row, b gives
    // 202, and c drops out whether its missing room is stored as NULL or as an empty text.
    std::sort(rooms.begin(), rooms.end());
    EXPECT_EQ(rooms, (std::vector<std::pair<std::string, std::string>>{
                         {"201", std::to_string(group)}, {"202", std::to_string(group)}}));
}

// Every posting of 99.00 is one that must stay out: two by their settled state, one by its
// Register although the guest is the same, and one by belonging to another guest.
TEST_F(FilterTest, UnsettledPostingsOfOneStayByFolio) {
    auto g = h().Guest("张三");
    auto s = h().Stay(g, "101");
    auto earlier = h().Stay(g, "101", 64);  // an earlier stay of the same guest
    auto mate = h().Stay(h().Guest("李四"), "101");
    auto b = h().Posting(s, 10, "80.00", "B");
    auto a1 = h().Posting(s, 10, "20.00", "A");
    auto c = h().Posting(s, 120, "30.00", "C");
    auto a2 = h().Posting(s, 11, "5.50", "A");
    h().Posting(s, 10, "99.00", "A", {.Settled = 1});
    h().Posting(s, 10, "99.00", "A", {.Settled = 2});
    h().Posting(earlier, 10, "99.00", "A");
    h().Posting(mate, 10, "99.00", "A");

    CTransTbl rs(&db);
    rs.m_strFilter = "Register=" + std::to_string(s.Register) +
                     " and GstAcct=" + std::to_string(g) + " and settled=0";
    // Folio alone does not settle the order of the two "A" postings. That is why the folios are
    // checked in the order read and the serials only after sorting.
    rs.m_strSort = "Folio";
    rs.Open();
    std::vector<std::string> folios;
    std::vector<int32_t> serials;
    if (rs.GetRecordCount() > 0)
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
            folios.push_back(rs.Folio);
            serials.push_back(rs.Serial);
        }
    rs.Close();
    EXPECT_EQ(folios, (std::vector<std::string>{"A", "A", "B", "C"}));
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<int32_t>{b, a1, c, a2}));
}

// Adds a set of codes and groups in which status, padding, quoting and numeric order each have a
// row that would expose a mistake.
class TransCodeQueryTest : public FilterTest {
  protected:
    // The base SetUp must run first: it opens the connection that the builder inserts through.
    void SetUp() override {
        FilterTest::SetUp();
        h().TransGroup("RM", "房费");
        h().TransGroup("FB  ", "餐饮  ");  // stored with trailing blanks
        h().TransGroup("O'K", "引号组");
        h().TransGroup("OLD", "停用", 0);
        h().TransCode(100, "房费", "RM");
        h().TransCode(9, "加床", "RM");
        h().TransCode(10, "早餐  ", "FB  ");
        // "PAY" is not stored as a group, so this code turns up only when the items are asked for
        // without groups.
        h().TransCode(120, "现金", "PAY");
        h().TransCode(11, "停用项", "RM", 0);
        h().TransCode(12, "引号项", "O'K");
    }
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // With no groups the query returns every active item. With some, the group tests are joined by
    // OR inside parentheses, so that Status=1 applies to all of them: {"RM", "OLD"} adds AND
    // (TrnGroup of RM OR TrnGroup of OLD).
    Rows Items(const std::vector<std::string>& groups) {
        std::string sql =
            "SELECT TRNCFG.Code,TRNCFG.Descp FROM [dbo].[TRNCFG] WHERE TRNCFG.Status=1";
        std::string any;
        for (const auto& g : groups)
            any += (any.empty() ? "" : " OR ") + std::string("TRNCFG.TrnGroup=") + SqlLiteral(g);
        if (!any.empty()) sql += " AND (" + any + ")";
        return FreeQuery(sql + " ORDER BY TRNCFG.Code", "Code");
    }
};

// "OLD" is missing because its status is 0. The order is that of text: "FB", "O'K", "RM".
TEST_F(TransCodeQueryTest, ActiveGroupsByCode) {
    EXPECT_EQ(
        FreeQuery("SELECT [Code],[Descp] FROM [dbo].[TRNGRP] WHERE TRNGRP.Status=1 ORDER BY [Code]",
                  "Code"),
        (Rows{{"FB", Gbk("餐饮")}, {"O'K", Gbk("引号组")}, {"RM", Gbk("房费")}}));
}

TEST_F(TransCodeQueryTest, ActiveItemsWithAndWithoutGroups) {
    // Codes are numbers: 9 comes before 10.
    EXPECT_EQ(Items({}), (Rows{{"9", Gbk("加床")},
                               {"10", Gbk("早餐")},
                               {"12", Gbk("引号项")},
                               {"100", Gbk("房费")},
                               {"120", Gbk("现金")}}));
    // Code 11 also belongs to "RM" but has status 0, so this shows that the status test still
    // holds when a group is given.
    EXPECT_EQ(Items({"RM"}), (Rows{{"9", Gbk("加床")}, {"100", Gbk("房费")}}));
    EXPECT_EQ(Items({"FB  ", "O'K"}), (Rows{{"10", Gbk("早餐")}, {"12", Gbk("引号项")}}));
    // Empty because no code was stored under "OLD". Items does not look at the group's own status.
    EXPECT_TRUE(Items({"OLD"}).empty());
}

}  // namespace
}  // namespace kvtest
