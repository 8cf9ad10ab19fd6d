/*
 * Fills an empty database with the hotel the room tests share, and gives their fixture two open
 * connections that a ScopedModuleState publishes together with the host context.
 */
#include "tests/slcroom/RoomHotel.h"

#include "schema/builder/HotelBuilder.h"

namespace kvtest {

void BuildSmallHotel(CDatabase& db) {
    kv::hotel::HotelBuilder h(db);
    for (const RoomRow& r : kHotelRooms) h.Room(r.room, r.status1);
    h.Stay(h.Guest("张三"), "101");
    h.Stay(h.Guest("李四"), "102", 32);
    h.Stay(h.Guest("钱七"), "贵宾1");
    const int32_t group = h.Group("春季团", {.Acct = kHotelGroup});
    h.Stay(h.Guest("王五"), "201", 4, {.GrpAcct = group});
    h.Stay(h.Guest("赵六"), "205", 4, {.GrpAcct = group});
    // The targets the exports name.
    h.Guest("目标甲", {.Acct = 11});
    h.Guest("目标乙", {.Acct = 999});
    h.Company("目标公司", {.Acct = 500});
}

void RoomHotelTest::SetUp() {
    ASSERT_TRUE(update.OpenEx(db.ConnectString()));
    ASSERT_TRUE(query.OpenEx(db.ConnectString()));
    BuildSmallHotel(update);
    host.TargetAcct = 500;
    host.TargetRegister = 0;
    host.TargetAcctType = kv::codes::kGuestAccount;
    host.Clerk = "kv";
    state = std::make_unique<kv::module::ScopedModuleState>(host, &update, &query);
}

void RoomHotelTest::TearDown() {
    state.reset();
}

void RoomHotelTest::SetTargetType(int32_t type) {
    // The old state goes first: a plain assignment would build the new ScopedModuleState while the
    // old one was still alive, and two would overlap. A dialog has to be created after this call
    // to meet the new type.
    state.reset();
    host.TargetAcctType = type;
    state = std::make_unique<kv::module::ScopedModuleState>(host, &update, &query);
}

}  // namespace kvtest
