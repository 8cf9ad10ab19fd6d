// CRoomTbl: record class over "[dbo].[Room]", the room master: one row per room, with its
// type, housekeeping state (Status1; a code beginning with "O" is an occupied room) and rates.
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_ROOM_COLUMNS(COLUMN) \
    COLUMN(Text, Room) \
    COLUMN(Text, Type) \
    COLUMN(Text, Style1) \
    COLUMN(Text, Wing) \
    COLUMN(Text, Exposure) \
    COLUMN(Text, RightRoom) \
    COLUMN(Text, LeftRoom) \
    COLUMN(Byte, IsSetRoom) \
    COLUMN(Byte, MaySel) \
    COLUMN(Byte, Maxguests) \
    COLUMN(Text, Style2) \
    COLUMN(Text, Bldg) \
    COLUMN(Text, Floor) \
    COLUMN(Text, MaidNo) \
    COLUMN(Int, Priority) \
    COLUMN(Text, Comment) \
    COLUMN(Text, Status1) \
    COLUMN(Text, Status2) \
    COLUMN(Date, FirstArr) \
    COLUMN(Date, LastDpt) \
    COLUMN(Date, UnasgnDate) \
    COLUMN(Text, AsgnReason) \
    COLUMN(Byte, Del) \
    COLUMN(Text, TotalArea) \
    COLUMN(Money, RackRate) \
    COLUMN(Money, RoomRate) \
    COLUMN(Byte, SetLowRate) \
    COLUMN(Money, LowRate)
// clang-format on

class CRoomTbl : public kv::records::CRecordTbl<CRoomTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_ROOM_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[Room]";
    static constexpr bool kGeneratedKey = false;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_ROOM_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
