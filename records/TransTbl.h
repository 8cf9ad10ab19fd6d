// CTransTbl: record class over "[dbo].[TRANS]", the postings: one row per charge, payment or
// transfer, on one folio of one account, with its transaction code, amount and settlement state
// (Settled).
//
// The database numbers Serial: an addition leaves it out and the layer reads the new number
// back (SetGeneratedKey).
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text; ExRate, an exchange rate, is
// a Rate (decimal with six places in the database).
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_TRANS_COLUMNS(COLUMN) \
    COLUMN(Long, Serial) \
    COLUMN(Long, Register) \
    COLUMN(Long, GstAcct) \
    COLUMN(Long, GrpAcct) \
    COLUMN(Long, CompanyAcct) \
    COLUMN(Int, PosID) \
    COLUMN(Date, Date) \
    COLUMN(Text, Time) \
    COLUMN(Int, TransCode) \
    COLUMN(Int, SubTranCode) \
    COLUMN(Text, Room) \
    COLUMN(Text, Refer) \
    COLUMN(Int, Persons) \
    COLUMN(Int, Meal) \
    COLUMN(Text, Folio) \
    COLUMN(Date, MemoDate) \
    COLUMN(Text, ExCode) \
    COLUMN(Rate, ExRate) \
    COLUMN(Money, Discount) \
    COLUMN(Money, ForeignAmount) \
    COLUMN(Money, Amount) \
    COLUMN(Money, MemoAmount) \
    COLUMN(Text, Comment) \
    COLUMN(Long, ReceiptNo) \
    COLUMN(Date, ReceiptDate) \
    COLUMN(Text, ReceiptTime) \
    COLUMN(Long, TxfrGstAcct) \
    COLUMN(Long, TxfrGrpAcct) \
    COLUMN(Long, TxfrCompAcct) \
    COLUMN(Text, TxfrName) \
    COLUMN(Text, TxfrRoom) \
    COLUMN(Date, VoidDate) \
    COLUMN(Text, VoidTime) \
    COLUMN(Text, VoidClerk) \
    COLUMN(Byte, Settled) \
    COLUMN(Byte, Audit) \
    COLUMN(Byte, Ignore) \
    COLUMN(Text, Clerk) \
    COLUMN(Byte, Selected) \
    COLUMN(Text, SettledClerk) \
    COLUMN(Byte, Mark) \
    COLUMN(Byte, IsDeposit) \
    COLUMN(Byte, History) \
    COLUMN(Long, TxfrReceipt) \
    COLUMN(Long, TxfrPosAcct)
// clang-format on

class CTransTbl : public kv::records::CRecordTbl<CTransTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_TRANS_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[TRANS]";
    static constexpr bool kGeneratedKey = true;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_TRANS_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
