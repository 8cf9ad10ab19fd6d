// CReservationTbl: record class over "[dbo].[Reservation]", the stays (reservations and
// registrations): one row per stay, with its accounts, dates, room and state.
//
// Special and Note are the only texts bound at 600 bytes. SHARED marks the columns that
// GstProfile has too; CGstLogTbl binds them qualified with the table. Here they are ordinary
// columns.
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_RESERVATION_COLUMNS(COLUMN, SHARED) \
    COLUMN(Long, Register) \
    COLUMN(Text, CRONum) \
    COLUMN(Long, GstAcct) \
    SHARED(Long, GrpAcct) \
    COLUMN(Text, GrpName) \
    SHARED(Long, CompanyAcct) \
    COLUMN(Text, CompanyName) \
    SHARED(Long, TaAcct) \
    COLUMN(Text, TaName) \
    SHARED(Long, ArAcct) \
    COLUMN(Text, TaDptCode) \
    COLUMN(Text, SaleManCode) \
    COLUMN(Text, Introducer) \
    COLUMN(Text, Voucher) \
    COLUMN(Text, Paymethod) \
    COLUMN(Text, OrgCode) \
    COLUMN(Text, GstType) \
    COLUMN(Int, ConsumStyle) \
    COLUMN(Text, MarketCode) \
    COLUMN(Money, DepositReq) \
    COLUMN(Date, DepositDueDate) \
    COLUMN(Money, DepositReceived) \
    COLUMN(Text, ReserveType) \
    COLUMN(Text, RsrvMan) \
    COLUMN(Text, RsrvManPhone) \
    COLUMN(Int, Adults) \
    COLUMN(Byte, Childs) \
    COLUMN(Byte, AdultsInRm) \
    COLUMN(Byte, ChildrenInRm) \
    COLUMN(Text, CreditType) \
    COLUMN(Text, CreditNum) \
    COLUMN(Date, CreditExpire) \
    COLUMN(Date, ArrDate) \
    COLUMN(Text, ArrTime) \
    COLUMN(Date, DptDate) \
    COLUMN(Text, DptTime) \
    COLUMN(Date, ConfirmDate) \
    COLUMN(Date, CutOff) \
    COLUMN(Text, RmType) \
    COLUMN(Int, RmNumbers) \
    COLUMN(Text, Room) \
    COLUMN(Byte, ChgRoom) \
    COLUMN(Byte, Share) \
    COLUMN(Byte, ShareRate) \
    COLUMN(Text, RateCode) \
    COLUMN(Money, RmRate) \
    COLUMN(Money, WeekenRate) \
    COLUMN(Text, DiscountCode) \
    COLUMN(Money, AdjRate) \
    COLUMN(Text, MoneyType) \
    COLUMN(Money, FolioRate) \
    COLUMN(Money, WeekenFolioRate) \
    COLUMN(Byte, GhAdj) \
    COLUMN(Byte, HasPackage) \
    COLUMN(Text, Packages) \
    COLUMN(Byte, NoPost) \
    COLUMN(Byte, NoService) \
    COLUMN(Byte, NoTaxt) \
    COLUMN(Money, TotalComm) \
    COLUMN(Text, FromAddr) \
    COLUMN(Text, ToAddr) \
    COLUMN(Text, ArrCarrier) \
    COLUMN(Text, ArrFly) \
    COLUMN(Text, ArrFlyTime) \
    COLUMN(Text, DptCarrier) \
    COLUMN(Text, DptFly) \
    COLUMN(Text, ChkinTime) \
    COLUMN(Text, ChkoutTime) \
    SHARED(Money, Credit) \
    SHARED(Money, Debit) \
    COLUMN(Text, Folio) \
    COLUMN(Text, BillRm) \
    COLUMN(Text, BillGst) \
    SHARED(Text, OrgClerk) \
    SHARED(Date, OrgDate) \
    SHARED(Text, OrgTime) \
    COLUMN(Text, ChgClerk) \
    COLUMN(Date, ChgDate) \
    COLUMN(Text, ChgTime) \
    SHARED(Text, CxlClerk) \
    SHARED(Date, CxlDate) \
    SHARED(Text, CxlTime) \
    COLUMN(Text, CxlCode) \
    COLUMN(Byte, Del) \
    COLUMN(Text, PostCtrl) \
    COLUMN(Text, PostGrpCtrl) \
    COLUMN(Long, Confirmation) \
    COLUMN(Text, WakeupTime) \
    COLUMN(Text, MealStand) \
    SHARED(Byte, Status) \
    SHARED(LongText, Special) \
    COLUMN(LongText, Note) \
    COLUMN(Money, Extrarate) \
    COLUMN(Byte, Extrabed) \
    COLUMN(Byte, FrontChkOut) \
    COLUMN(Byte, HasSent1) \
    COLUMN(Byte, HasSent2)
// clang-format on

class CReservationTbl : public kv::records::CRecordTbl<CReservationTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_RESERVATION_COLUMNS(KV_COLUMN_FIELD, KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[Reservation]";
    static constexpr bool kGeneratedKey = false;
    static constexpr kv::records::ColumnInfo kColumns[] = {
        KV_RESERVATION_COLUMNS(KV_COLUMN_INFO, KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
