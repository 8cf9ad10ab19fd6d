// CGstLogTbl: record class over the two tables "[dbo].[GstProfile],[dbo].[Reservation]" side by
// side, a guest profile and a stay in one record: the in-house guests of a set of rooms with
// their names, in one query.
//
// Columns: the 72 of CGstProfileTbl, then the 97 of CReservationTbl, taken from those classes'
// lists (KV_GSTPROFILE_COLUMNS, KV_RESERVATION_COLUMNS), with two differences:
//   - a column both tables have (SHARED in the lists) is bound with its table in front,
//     "[dbo].[GstProfile].[CompanyAcct]", "[dbo].[Reservation].[CompanyAcct]", and its field is
//     named with the table and an underscore: GstProfile_CompanyAcct, Reservation_CompanyAcct.
//     Every other field keeps the column's name (Acct, ChnName, EngName, Register, Room, ...);
//   - the reservation's 600-byte texts (Note; Special, which is shared) are bound at 255 bytes.
//
// The default SQL names the two tables and nothing else: the caller's filter supplies the join,
// and every filter begins with "Reservation.GstAcct=GstProfile.Acct".
#pragma once

#include "records/GstProfileTbl.h"
#include "records/RecordTbl.h"
#include "records/ReservationTbl.h"

// The reservation side binds its 600-byte texts at 255 bytes.
#define KV_GSTLOG_KIND_Long Long
#define KV_GSTLOG_KIND_Int Int
#define KV_GSTLOG_KIND_Byte Byte
#define KV_GSTLOG_KIND_Date Date
#define KV_GSTLOG_KIND_Text Text
#define KV_GSTLOG_KIND_Money Money
#define KV_GSTLOG_KIND_Rate Rate
#define KV_GSTLOG_KIND_LongText Text

// KV_GSTLOG_COLUMNS expands KV_GSTLOG_MAKE(kind, field, bracketed name) for each of the 169
// columns in binding order; define KV_GSTLOG_MAKE just before expanding it, undefine it after.
#define KV_GSTLOG_PROFILE(kind, column) KV_GSTLOG_MAKE(kind, column, "[" #column "]")
#define KV_GSTLOG_PROFILE_SHARED(kind, column) \
    KV_GSTLOG_MAKE(kind, GstProfile_##column, "[dbo].[GstProfile].[" #column "]")
#define KV_GSTLOG_RESERVATION(kind, column) \
    KV_GSTLOG_MAKE(KV_GSTLOG_KIND_##kind, column, "[" #column "]")
#define KV_GSTLOG_RESERVATION_SHARED(kind, column) \
    KV_GSTLOG_MAKE(KV_GSTLOG_KIND_##kind, Reservation_##column, "[dbo].[Reservation].[" #column "]")
#define KV_GSTLOG_COLUMNS                                              \
    KV_GSTPROFILE_COLUMNS(KV_GSTLOG_PROFILE, KV_GSTLOG_PROFILE_SHARED) \
    KV_RESERVATION_COLUMNS(KV_GSTLOG_RESERVATION, KV_GSTLOG_RESERVATION_SHARED)

class CGstLogTbl : public kv::records::CRecordTbl<CGstLogTbl> {
  public:
    using CRecordTbl::CRecordTbl;

#define KV_GSTLOG_MAKE(kind, field, name) KV_RECORD_FIELD(kind, field)
    KV_GSTLOG_COLUMNS
#undef KV_GSTLOG_MAKE

    static constexpr const char* kTable = "[dbo].[GstProfile],[dbo].[Reservation]";
    static constexpr bool kGeneratedKey = false;
#define KV_GSTLOG_MAKE KV_RECORD_INFO
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_GSTLOG_COLUMNS};
#undef KV_GSTLOG_MAKE

    void DoFieldExchange(CFieldExchange* pFX) override;
};
