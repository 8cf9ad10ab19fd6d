// CGrpProfileTbl: record class over "[dbo].[GrpProfile]", the group accounts: one row per
// group, with its name and running totals.
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_GRPPROFILE_COLUMNS(COLUMN) \
    COLUMN(Long, Acct) \
    COLUMN(Text, SerialNum) \
    COLUMN(Text, Name) \
    COLUMN(Text, KeyName) \
    COLUMN(Text, Code) \
    COLUMN(Text, Type) \
    COLUMN(Byte, Status) \
    COLUMN(Money, Balance) \
    COLUMN(Text, Nation) \
    COLUMN(Text, Area) \
    COLUMN(Text, Lang) \
    COLUMN(Text, ContName) \
    COLUMN(Text, Addr) \
    COLUMN(Text, Zip) \
    COLUMN(Text, Phone) \
    COLUMN(Text, Fax) \
    COLUMN(Text, Email) \
    COLUMN(Long, Aracct) \
    COLUMN(Long, TaAcct) \
    COLUMN(Text, SaleMan) \
    COLUMN(Text, RateCode) \
    COLUMN(Text, Commont) \
    COLUMN(Date, OrgDate) \
    COLUMN(Text, OrgTime) \
    COLUMN(Text, OrgClerk) \
    COLUMN(Date, ChgDate) \
    COLUMN(Text, ChgTime) \
    COLUMN(Text, ChgClerk) \
    COLUMN(Date, DelDate) \
    COLUMN(Text, DelTime) \
    COLUMN(Text, DelClerk) \
    COLUMN(Byte, Del) \
    COLUMN(Text, PostCtrl) \
    COLUMN(Money, PostConstrain) \
    COLUMN(Text, PostGrpCtrl) \
    COLUMN(Text, Folio) \
    COLUMN(Text, Package) \
    COLUMN(Money, Charge) \
    COLUMN(Money, Credit) \
    COLUMN(Money, Paid) \
    COLUMN(Money, TranFr) \
    COLUMN(Money, Init_bal) \
    COLUMN(Long, LastInvoice) \
    COLUMN(Long, Reservation) \
    COLUMN(Long, Arrivals) \
    COLUMN(Long, Cancelations) \
    COLUMN(Long, NoShows) \
    COLUMN(Money, TotalRevenue) \
    COLUMN(Long, RmNights) \
    COLUMN(Money, AveRmPrice) \
    COLUMN(Long, PeoRmNights) \
    COLUMN(Money, RoomRevenue) \
    COLUMN(Money, FoodRevenue) \
    COLUMN(Money, ShopRevenue) \
    COLUMN(Money, Miscalance) \
    COLUMN(Date, ArrDate) \
    COLUMN(Date, DptDate) \
    COLUMN(Text, PhotoPath)
// clang-format on

class CGrpProfileTbl : public kv::records::CRecordTbl<CGrpProfileTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_GRPPROFILE_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[GrpProfile]";
    static constexpr bool kGeneratedKey = false;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_GRPPROFILE_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
