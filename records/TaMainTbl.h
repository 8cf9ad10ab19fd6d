// CTaMainTbl: record class over "[dbo].[TaMain]", the company and travel agent accounts (both
// kinds live here): one row per account, with its name and running totals.
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_TAMAIN_COLUMNS(COLUMN) \
    COLUMN(Long, Acct) \
    COLUMN(Long, TaNo) \
    COLUMN(Byte, TaOrCompany) \
    COLUMN(Text, TaName) \
    COLUMN(Text, Code) \
    COLUMN(Text, MarketCode) \
    COLUMN(Text, TaCalendar) \
    COLUMN(Text, Addr) \
    COLUMN(Text, Zip) \
    COLUMN(Text, Phone) \
    COLUMN(Text, Fax) \
    COLUMN(Text, Contact) \
    COLUMN(Text, Email) \
    COLUMN(Long, ArAcct) \
    COLUMN(Text, TaType) \
    COLUMN(Text, Bank) \
    COLUMN(Text, Tax_Id) \
    COLUMN(Text, TaCommcode) \
    COLUMN(Text, MaxHouse) \
    COLUMN(Date, Org_date) \
    COLUMN(Text, Org_time) \
    COLUMN(Text, Org_clerk) \
    COLUMN(Date, Chg_date) \
    COLUMN(Text, Chg_time) \
    COLUMN(Text, Chg_clerk) \
    COLUMN(Date, Del_date) \
    COLUMN(Text, Del_time) \
    COLUMN(Text, Del_clerk) \
    COLUMN(Text, Commont) \
    COLUMN(Int, Status) \
    COLUMN(Text, Postctl) \
    COLUMN(Money, TotalComm) \
    COLUMN(Text, PosGrpCtrl) \
    COLUMN(Text, Foilo) \
    COLUMN(Text, Packages) \
    COLUMN(Money, varcharge) \
    COLUMN(Money, Credit) \
    COLUMN(Money, Paid) \
    COLUMN(Money, Tranfr) \
    COLUMN(Money, Init_bal) \
    COLUMN(Text, LastInvoice) \
    COLUMN(Int, Reservations) \
    COLUMN(Int, Arrivals) \
    COLUMN(Int, NoShows) \
    COLUMN(Int, Cancelations) \
    COLUMN(Money, TotalRevenue) \
    COLUMN(Int, RmNights) \
    COLUMN(Money, AveRmPrice) \
    COLUMN(Money, RoomRevenue) \
    COLUMN(Money, FoodRevenue) \
    COLUMN(Money, ShopRevenue) \
    COLUMN(Money, MiscalRevenue) \
    COLUMN(Date, FromDate) \
    COLUMN(Date, ToDate) \
    COLUMN(Text, PhotoPath) \
    COLUMN(Money, Balance) \
    COLUMN(Text, RateCode) \
    COLUMN(Text, Saler) \
    COLUMN(Long, PeoRmNights) \
    COLUMN(Text, Engname) \
    COLUMN(Text, WebAddr) \
    COLUMN(Text, Discount) \
    COLUMN(Text, EffCompact)
// clang-format on

class CTaMainTbl : public kv::records::CRecordTbl<CTaMainTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_TAMAIN_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[TaMain]";
    static constexpr bool kGeneratedKey = false;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_TAMAIN_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
