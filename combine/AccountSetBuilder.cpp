#include "combine/AccountSetBuilder.h"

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

void BuildGroupMerge(CDatabase& db, const HostContext& host, MergeScope& scope) {
    {
        CReservationTbl rs(&db);
        rs.m_strFilter = text::Format("GrpAcct=%d ", host.TargetAcct);
        ReadRows(rs, [&](CReservationTbl& row) {
            scope.Accounts.push_back(MergeAccount{row.Register, row.GstAcct, row.Room, {}});
        });
    }

    scope.RoomCount = 0;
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

void BuildRoomMerge(CDatabase& db, const HostContext& host, const std::string& roomText,
                    MergeScope& scope) {
    std::string rooms = RoomCondition(roomText, scope.RoomCount);
    // An empty IN list is not valid SQL; no room matches no stay.
    if (!rooms.empty()) {
        CGstLogTbl rs(&db);
        rs.m_strSort = "Reservation.Room";
        if (host.TargetAcctType == kv::codes::kGuestAccount)
            rs.m_strFilter = text::Format(
                "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
                "Reservation.status=32) and reservation.GstAcct<>%d and reservation.Room in(%s)",
                host.TargetAcct, rooms.c_str());
        else
            rs.m_strFilter = text::Format(
                "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
                "Reservation.status=32) and  reservation.Room in(%s)",
                rooms.c_str());
        ReadRows(rs, [&](CGstLogTbl& row) {
            scope.Accounts.push_back(MergeAccount{row.Register, row.Acct, row.Room,
                                                  GuestName(row.ChnName, row.EngName)});
        });
    }

    if (host.TargetAcctType == kv::codes::kGuestAccount)
        scope.TargetRoom =
            FirstRowText<CReservationTbl>(db, text::Format("Register=%d", host.TargetRegister),
                                          [](CReservationTbl& row) { return row.Room; });

    scope.TargetName = TargetName(db, host.TargetAcctType, host.TargetAcct);
}

}  // namespace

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
    scope.RoomList = roomText;
    if (roomText == kGroupMarker)
        BuildGroupMerge(queryDb, host, scope);
    else
        BuildRoomMerge(queryDb, host, roomText, scope);
    return scope;
}

}  // namespace kv::dialogs
