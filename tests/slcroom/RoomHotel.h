// A small hotel for the room selection tests: the rooms below, guests in 101, 102 and 贵宾1 and a
// group with stays in 201 and 205 (every other room has no stay), and the targets the exports
// name: guests 11 and 999, company 500; and a fixture with the two
// connections and host context of a KolvisarExport call set as the module-wide state.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "module/HostContext.h"
#include "module/ModuleState.h"
#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

namespace kvtest {

struct RoomRow {
    const char* room;     // UTF-8
    const char* status1;  // UTF-8
};

// Occupied rooms (status beginning with "O"), vacant ones, and one whose "O" is not first.
inline const std::vector<RoomRow> kHotelRooms = {
    {"101", "OC"}, {"102", "OD"}, {"201", "OCC"}, {"205", "OC"}, {"1001", "O"},
    {"301", "VC"}, {"302", "VD"}, {"303", ""},    {"304", "XO"}, {"贵宾1", "OC"},
};
// The occupied ones in the order of the Room text (GBK bytes sort the Chinese room last on
// both backends, as UTF-8 bytes do).
inline const std::vector<std::string> kOccupiedInOrder = {"1001", "101", "102",
                                                          "201",  "205", "贵宾1"};

// The group whose members stay in 201 and 205.
constexpr int32_t kHotelGroup = 900;

// REQUIRES: db open on an empty hotel database.
void BuildSmallHotel(CDatabase& db);

class RoomHotelTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the host context `host` with TargetAcctType `type` the module-wide one.
    void SetTargetType(int32_t type);

    TestDatabase db;
    CDatabase update, query;
    HostContext host;
    std::unique_ptr<kv::module::ScopedModuleState> state;
};

}  // namespace kvtest
