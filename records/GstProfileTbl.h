// CGstProfileTbl: record class over "[dbo].[GstProfile]", the guest accounts: one row per
// guest, with the names and the running totals.
//
// SHARED marks the columns that Reservation has too; CGstLogTbl binds them qualified with the
// table. Here they are ordinary columns.
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_GSTPROFILE_COLUMNS(COLUMN, SHARED) \
    COLUMN(Long, Acct) \
    COLUMN(Text, MemNum) \
    COLUMN(Text, ChnName) \
    COLUMN(Text, EngName) \
    COLUMN(Text, Sex) \
    COLUMN(Text, VIP) \
    COLUMN(Text, SalCode) \
    SHARED(Long, CompanyAcct) \
    SHARED(Long, GrpAcct) \
    SHARED(Long, TaAcct) \
    SHARED(Long, ArAcct) \
    COLUMN(Text, Address) \
    COLUMN(Text, PosCode) \
    COLUMN(Text, Notice) \
    COLUMN(Text, Phone) \
    COLUMN(Text, Fax) \
    COLUMN(Text, Email) \
    SHARED(Text, Special) \
    COLUMN(Text, Spouse) \
    COLUMN(Date, SpouseBirth) \
    COLUMN(Text, Child1) \
    COLUMN(Date, Chid1Birth) \
    COLUMN(Text, Child2) \
    COLUMN(Date, Child2Birth) \
    COLUMN(Text, Child3) \
    COLUMN(Date, Child3Birth) \
    COLUMN(Text, PasType) \
    COLUMN(Text, Pasprt) \
    COLUMN(Date, PasExp) \
    COLUMN(Date, BirthDate) \
    COLUMN(Text, VisaType) \
    COLUMN(Text, VisaNum) \
    COLUMN(Date, VisaExp) \
    COLUMN(Byte, Blacklist) \
    COLUMN(Text, BlackMemo) \
    COLUMN(Int, Cashlist) \
    COLUMN(Text, CashMemo) \
    COLUMN(Text, Contact) \
    COLUMN(Text, AreaCode) \
    COLUMN(Text, NationCode) \
    COLUMN(Text, Lang) \
    COLUMN(Text, PreRoom) \
    COLUMN(Text, RoomFeature) \
    SHARED(Byte, Status) \
    SHARED(Date, OrgDate) \
    SHARED(Text, OrgTime) \
    SHARED(Text, OrgClerk) \
    COLUMN(Date, ChangeDate) \
    COLUMN(Text, ChangeTime) \
    COLUMN(Text, ChangeClerk) \
    SHARED(Date, CxlDate) \
    SHARED(Text, CxlTime) \
    SHARED(Text, CxlClerk) \
    COLUMN(Text, LastRoom) \
    COLUMN(Date, LastVisit) \
    COLUMN(Money, LastPrice) \
    COLUMN(Int, Cancellation) \
    COLUMN(Int, NoShow) \
    COLUMN(Int, RmNights) \
    COLUMN(Int, CheckinNm) \
    COLUMN(Money, RmRevenue) \
    COLUMN(Money, ResRevenue) \
    COLUMN(Money, LeiRevenue) \
    COLUMN(Money, OtherRevenue) \
    COLUMN(Money, Balance) \
    SHARED(Money, Credit) \
    SHARED(Money, Debit) \
    COLUMN(Text, Company) \
    COLUMN(Byte, Lost) \
    COLUMN(Byte, Keepserit) \
    COLUMN(Byte, Borrow) \
    COLUMN(Text, PhotoPath)
// clang-format on

class CGstProfileTbl : public kv::records::CRecordTbl<CGstProfileTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_GSTPROFILE_COLUMNS(KV_COLUMN_FIELD, KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[GstProfile]";
    static constexpr bool kGeneratedKey = false;
    static constexpr kv::records::ColumnInfo kColumns[] = {
        KV_GSTPROFILE_COLUMNS(KV_COLUMN_INFO, KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
