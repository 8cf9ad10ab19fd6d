/*
 * Runs one filtered, sorted snapshot query on the Room table and copies the room column of each
 * row into a list in query order.
 */
#include "combine/OccupiedRooms.h"

#include "records/RoomTbl.h"

namespace kv::dialogs {

namespace {

// Occupied rooms: a status code beginning with "O".
constexpr const char* kOccupiedFilter = "status1 like 'O%'";
constexpr const char* kRoomSort = "Room";

}  // namespace

std::vector<std::string> ReadOccupiedRooms(CDatabase& queryDb) {
    std::vector<std::string> list;
    CRoomTbl rooms(&queryDb);
    rooms.m_strFilter = kOccupiedFilter;
    rooms.m_strSort = kRoomSort;
    rooms.Open(CRecordset::snapshot);
    // With no rows the cursor is not moved and the list returned is empty.
    if (rooms.GetRecordCount() > 0) {
        rooms.MoveFirst();
        while (!rooms.IsEOF()) {
            list.push_back(rooms.Room);
            rooms.MoveNext();
        }
    }
    rooms.Close();
    return list;
}

}  // namespace kv::dialogs
