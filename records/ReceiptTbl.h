// CReceiptTbl: record class over "[dbo].[RECEIPT]", the receipts: one row per receipt.
//
// The database numbers Invoice: an addition leaves it out and the layer reads the new number
// back (SetGeneratedKey), so MoveLast right after the addition is on the new receipt.
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_RECEIPT_COLUMNS(COLUMN) \
    COLUMN(Long, Invoice) \
    COLUMN(Long, GstAcct) \
    COLUMN(Long, GrpAcct) \
    COLUMN(Long, TaAcct) \
    COLUMN(Date, Date) \
    COLUMN(Text, Time) \
    COLUMN(Text, Clerk) \
    COLUMN(Money, Amount) \
    COLUMN(Text, Folio) \
    COLUMN(Long, TxfrGstAcct) \
    COLUMN(Long, TxfrGrpAcct) \
    COLUMN(Long, TxfrCompAcct) \
    COLUMN(Long, TxToArAcct) \
    COLUMN(Byte, TxfrAcctType) \
    COLUMN(Text, TxfrRoom) \
    COLUMN(Text, TxfrFolio) \
    COLUMN(Byte, Canceled) \
    COLUMN(Text, CxlClk) \
    COLUMN(Date, CxlDate) \
    COLUMN(Text, CxlTime) \
    COLUMN(Text, CxlReson) \
    COLUMN(Byte, History) \
    COLUMN(Byte, IsPreSettle) \
    COLUMN(Byte, CityLedger)
// clang-format on

class CReceiptTbl : public kv::records::CRecordTbl<CReceiptTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_RECEIPT_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[RECEIPT]";
    static constexpr bool kGeneratedKey = true;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_RECEIPT_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
