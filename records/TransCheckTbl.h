// CTransCheckTbl: record class over "[dbo].[TRANS]" for the merge's lock and re-check of the
// postings it moves: the key, the columns re-checked against the listing, the texts a copy
// takes from its posting, and the columns its rewrite sets. Reading these 15 columns instead of
// all of them keeps the lock of 10,000 postings cheap; a copy reads every other column in the
// statement that adds it (CRecordset::QueueCopy). Same members, kinds and maxima as CTransTbl.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_TRANS_CHECK_COLUMNS(COLUMN) \
    COLUMN(Long, Serial) \
    COLUMN(Long, Register) \
    COLUMN(Long, GstAcct) \
    COLUMN(Long, GrpAcct) \
    COLUMN(Long, CompanyAcct) \
    COLUMN(Int, TransCode) \
    COLUMN(Text, Refer) \
    COLUMN(Text, Folio) \
    COLUMN(Money, Amount) \
    COLUMN(Text, Comment) \
    COLUMN(Long, ReceiptNo) \
    COLUMN(Date, ReceiptDate) \
    COLUMN(Text, ReceiptTime) \
    COLUMN(Byte, Settled) \
    COLUMN(Text, SettledClerk)
// clang-format on

class CTransCheckTbl : public kv::records::CRecordTbl<CTransCheckTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_TRANS_CHECK_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[TRANS]";
    static constexpr bool kGeneratedKey = true;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_TRANS_CHECK_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
