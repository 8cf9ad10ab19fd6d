#include "tests/slcroom/RoomHotel.h"

#include "platform/db/Database.h"
#include "platform/text/Gbk.h"

namespace kvtest {

void InsertRooms(TestDatabase& db, const std::vector<RoomRow>& rooms) {
    for (const RoomRow& r : rooms) {
        db.Exec("INSERT INTO room (room, status1) VALUES (" + SqlLiteral(kv::text::Gbk(r.room)) +
                ", " + SqlLiteral(kv::text::Gbk(r.status1)) + ")");
    }
}

void RoomHotelTest::SetUp() {
    InsertRooms(db, kHotelRooms);
    ASSERT_TRUE(update.OpenEx(db.ConnectString()));
    ASSERT_TRUE(query.OpenEx(db.ConnectString()));
    host.TargetAcct = 500;
    host.TargetRegister = 0;
    host.TargetAcctType = kGuestAccount;
    host.Clerk = "kv";
    state = std::make_unique<kv::module::ScopedModuleState>(host, &update, &query);
}

void RoomHotelTest::TearDown() {
    state.reset();
}

void RoomHotelTest::SetTargetType(int32_t type) {
    state.reset();
    host.TargetAcctType = type;
    state = std::make_unique<kv::module::ScopedModuleState>(host, &update, &query);
}

std::vector<std::string> Utf8(const std::vector<std::string>& gbk) {
    std::vector<std::string> out;
    for (const std::string& s : gbk) out.push_back(kv::text::Utf8FromGbk(s));
    return out;
}

}  // namespace kvtest
