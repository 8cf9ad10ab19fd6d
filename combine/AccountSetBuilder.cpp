/*
 * Fills a MergeScope from the room text and the target account, and checks typed rooms against the
 * same stays. BuildMergeScope picks the group path or the room path, and each runs its record sets
 * one after another on the connection it is given, copying rows out through ReadRows and
 * FirstRowText. TypedRooms and JoinRooms work on GBK text without the database and produce the
 * comma-separated form that RoomCondition splits into SQL literals. BuildRoomMerge and
 * RoomsWithoutStay share RoomMergeFilter, so both judge a room by the same set of stays.
 */
#include "combine/AccountSetBuilder.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/db/Recordset.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/ListField.h"
#include "records/GrpProfileTbl.h"
#include "records/GstLogTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReservationTbl.h"
#include "records/TaMainTbl.h"

namespace kv::dialogs {

std::string GuestName(const std::string& chnName, const std::string& engName) {
    std::string name = text::TrimRight(chnName);
    return name.empty() ? engName : name;
}

std::string RoomCondition(const std::string& roomText, int32_t& roomCount) {
    std::string condition;
    roomCount = 0;
    const int length = static_cast<int>(roomText.size());
    std::string field;
    // n is bounded by the length of the text, so an empty text takes no field at all and gives an
    // empty condition with roomCount 0.
    for (int n = 1; n <= length && GetListField(roomText, field, n); ++n) {
        if (n > 1) condition += ",";
        condition += SqlLiteral(field);
        ++roomCount;
    }
    return condition;
}

namespace {

// Runs a record set opened with its filter and calls read(rs) on each row.
template <typename Set, typename Read>
void ReadRows(Set& rs, Read read) {
    rs.Open();
    if (rs.GetRecordCount() > 0) {
        // read gets the record set itself, standing on the current row, so a callback has to copy
        // what it keeps before MoveNext.
        for (; !rs.IsEOF(); rs.MoveNext()) read(rs);
    }
    rs.Close();
}

// A text of the first row of a record class on the filter; empty when no row matches.
template <typename Set, typename Get>
std::string FirstRowText(CDatabase& db, const std::string& filter, Get get) {
    Set rs(&db);
    rs.m_strFilter = filter;
    rs.Open();
    std::string value = rs.GetRecordCount() > 0 ? get(rs) : std::string();
    rs.Close();
    return value;
}

// The accounts of this path carry no guest name, and TargetRoom stays empty.
void BuildGroupMerge(CDatabase& db, const HostContext& host, MergeScope& scope) {
    {
        CReservationTbl rs(&db);
        rs.m_strFilter = text::Format("GrpAcct=%d ", host.TargetAcct);
        ReadRows(rs, [&](CReservationTbl& row) {
            scope.Accounts.push_back(MergeAccount{row.Register, row.GstAcct, row.Room, {}});
        });
    }

    scope.RoomCount = 0;
    // BuildMergeScope has put the marker into RoomList, so it must go before rooms are appended.
    // Rooms 101 and 102 then give "101,102," with RoomCount 2: the count, not the last comma,
    // tells how many fields are rooms.
    scope.RoomList.clear();
    {
        // Sorted, so that every workstation and backend shows the group's rooms in one order.
        CRecordset rooms(&db);
        rooms.Open(CRecordset::snapshot,
                   text::Format("SELECT DISTINCT [Room] FROM [dbo].[Reservation] WHERE "
                                "[GrpAcct]=%d AND [Room] IS NOT NULL AND [Room]<>'' "
                                "ORDER BY [Room]",
                                host.TargetAcct)
                       .c_str());
        if (rooms.GetRecordCount() > 0) {
            for (; !rooms.IsEOF(); rooms.MoveNext()) {
                std::string room;
                rooms.GetFieldValue("room", room);
                scope.RoomList += room + ",";
                ++scope.RoomCount;
            }
        }
        rooms.Close();
    }

    scope.TargetName = FirstRowText<CGrpProfileTbl>(db, text::Format("Acct=%d", host.TargetAcct),
                                                    [](CGrpProfileTbl& row) { return row.Name; });
}

// The room merge's filter of the in-house stays in rooms (an SQL list), a guest target's own
// left out.
std::string RoomMergeFilter(const HostContext& host, const std::string& rooms) {
    // rooms must hold at least one literal. The status tests need their parentheses because AND
    // binds tighter than OR: without them a stay of status 4 would escape the room list. A guest
    // target is excluded by account, so each of its stays is left out, whatever the room.
    if (host.TargetAcctType == kv::codes::kGuestAccount)
        return text::Format(
            "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
            "Reservation.status=32) and reservation.GstAcct<>%d and reservation.Room in(%s)",
            host.TargetAcct, rooms.c_str());
    return text::Format(
        "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
        "Reservation.status=32) and  reservation.Room in(%s)",
        rooms.c_str());
}

// A blank around a typed room: ASCII white space, or the ideographic space (GBK A1 A1).
std::size_t BlankAt(const std::string& text, std::size_t i) {
    // The result is the blank's width in bytes, 0 for none, so callers can step by it. A lone A1
    // as the last byte compares unequal and is no blank.
    if (std::string_view(" \t\r\n\v\f").find(text[i]) != std::string_view::npos) return 1;
    return text.compare(i, 2, "\xA1\xA1") == 0 ? 2 : 0;
}

std::string WithoutBlanks(const std::string& room) {
    std::size_t first = 0, last = room.size();
    for (std::size_t n; first < last && (n = BlankAt(room, first)) > 0;) first += n;
    // From the end, walking characters from the start so that a trail byte is never taken for
    // a character of its own.
    std::size_t end = first;
    for (std::size_t i = first; i < last;) {
        const std::size_t n = BlankAt(room, i);
        const std::size_t width =
            n ? n : (static_cast<unsigned char>(room[i]) >= 0x81 && i + 1 < last ? 2 : 1);
        i += width;
        // Only a character that is no blank moves end, so blanks inside a room stay: "A 1 " ends
        // at 3 and gives "A 1". A text of blanks alone skips the loop and gives an empty room.
        if (!n) end = i;
    }
    return room.substr(first, end - first);
}

void BuildRoomMerge(CDatabase& db, const HostContext& host, const std::string& roomText,
                    MergeScope& scope) {
    // RoomCount counts the fields of the text, not the rooms with a guest: "101,102" gives 2 even
    // when 102 has no stay.
    std::string rooms = RoomCondition(roomText, scope.RoomCount);
    // An empty IN list is not valid SQL; no room matches no stay.
    if (!rooms.empty()) {
        CGstLogTbl rs(&db);
        rs.m_strSort = "Reservation.Room";
        rs.m_strFilter = RoomMergeFilter(host, rooms);
        ReadRows(rs, [&](CGstLogTbl& row) {
            scope.Accounts.push_back(MergeAccount{row.Register, row.Acct, row.Room,
                                                  GuestName(row.ChnName, row.EngName)});
        });
    }

    // Read by Register, which names one stay, while the filter above excludes by account, which
    // may have several.
    if (host.TargetAcctType == kv::codes::kGuestAccount)
        scope.TargetRoom =
            FirstRowText<CReservationTbl>(db, text::Format("Register=%d", host.TargetRegister),
                                          [](CReservationTbl& row) { return row.Room; });

    scope.TargetName = TargetName(db, host.TargetAcctType, host.TargetAcct);
}

}  // namespace

std::vector<std::string> TypedRooms(const std::string& typed) {
    // The separators, single bytes and GBK characters (，A3 AC, 、A1 A2).
    std::vector<std::string> rooms;
    std::string room;
    const auto end = [&] {
        // Trimmed before the search, so that " 101" counts as a repeat of "101".
        room = WithoutBlanks(room);
        if (!room.empty() && std::find(rooms.begin(), rooms.end(), room) == rooms.end())
            rooms.push_back(room);
        room.clear();
    };
    for (std::size_t i = 0; i < typed.size();) {
        const unsigned char c = static_cast<unsigned char>(typed[i]);
        // A byte from 0x81 up takes the next one with it, so separators are compared with whole
        // characters: in B0 A3 AC B1 the middle two bytes are not taken for a full-width comma.
        const std::size_t width = c >= 0x81 && i + 1 < typed.size() ? 2 : 1;
        const std::string character = typed.substr(i, width);
        if (character == "," || character == "\r" || character == "\n" || character == "\xA3\xAC" ||
            character == "\xA1\xA2")
            end();
        else
            room += character;
        i += width;
    }
    // The last room has no separator after it. For "101, 102\r\n101" the earlier calls add 101 and
    // 102 and skip the empty text between the line break's two bytes; this one drops the repeated
    // 101.
    end();
    return rooms;
}

std::string JoinRooms(const std::vector<std::string>& rooms) {
    std::string text;
    // No comma may follow the last room, since RoomCondition would take it as one more, empty
    // field.
    for (const std::string& room : rooms) text += (text.empty() ? "" : ",") + room;
    return text;
}

std::vector<std::string> RoomsWithoutStay(CDatabase& db, const HostContext& host,
                                          const std::vector<std::string>& rooms) {
    std::string list;
    for (const std::string& room : rooms) list += (list.empty() ? "" : ",") + SqlLiteral(room);
    std::set<std::string> occupied;
    if (!list.empty()) {
        CGstLogTbl rs(&db);
        rs.m_strFilter = RoomMergeFilter(host, list);
        ReadRows(rs, [&](CGstLogTbl& row) { occupied.insert(row.Room); });
    }
    std::vector<std::string> without;
    // A room in which the guest target is the only one staying is reported too, because the filter
    // leaves the target's stays out.
    for (const std::string& room : rooms)
        if (!occupied.count(room)) without.push_back(room);
    return without;
}

std::string TargetName(CDatabase& db, int32_t kind, int32_t acct) {
    const std::string byAcct = text::Format("Acct=%d", acct);
    if (kind == kv::codes::kGuestAccount)
        return FirstRowText<CGstProfileTbl>(
            db, byAcct, [](CGstProfileTbl& row) { return GuestName(row.ChnName, row.EngName); });
    if (kind == kv::codes::kGroupAccount)
        return FirstRowText<CGrpProfileTbl>(db, byAcct,
                                            [](CGrpProfileTbl& row) { return row.Name; });
    return FirstRowText<CTaMainTbl>(db, byAcct, [](CTaMainTbl& row) { return row.TaName; });
}

MergeScope BuildMergeScope(CDatabase& queryDb, const HostContext& host,
                           const std::string& roomText) {
    MergeScope scope;
    // The room path keeps this text as the room list; the group path replaces it.
    scope.RoomList = roomText;
    if (roomText == kGroupMarker)
        BuildGroupMerge(queryDb, host, scope);
    else
        BuildRoomMerge(queryDb, host, roomText, scope);
    return scope;
}

}  // namespace kv::dialogs
