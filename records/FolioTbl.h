// CFolioTbl: record class over "[dbo].[FOLIO]", the bills (folios): one row per folio letter
// (Code) of a guest, group or company account, with the folio's running amounts.
//
// The database numbers Serial: an addition leaves it out and the layer reads the new number
// back (SetGeneratedKey).
//
// The columns, in binding order, are the list below; RecordColumns.h says how the class expands
// it and what each kind binds. Money columns are amounts as text.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_FOLIO_COLUMNS(COLUMN) \
    COLUMN(Long, Serial) \
    COLUMN(Long, GstAcct) \
    COLUMN(Long, GrpAcct) \
    COLUMN(Long, CompAcct) \
    COLUMN(Text, Code) \
    COLUMN(Text, Descp) \
    COLUMN(Long, Txfr_Gstacct) \
    COLUMN(Long, Txfr_Grpacct) \
    COLUMN(Long, Txfr_Compacct) \
    COLUMN(Byte, Txfr_type) \
    COLUMN(Text, Txfr_code) \
    COLUMN(Byte, Txfr_dtl) \
    COLUMN(Long, Txfr_Aracct) \
    COLUMN(Text, ConfirmMan) \
    COLUMN(Money, Debit) \
    COLUMN(Money, Credit) \
    COLUMN(Money, Paid) \
    COLUMN(Money, Txfred) \
    COLUMN(Money, Balance) \
    COLUMN(Text, Note)
// clang-format on

class CFolioTbl : public kv::records::CRecordTbl<CFolioTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_FOLIO_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[FOLIO]";
    static constexpr bool kGeneratedKey = true;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_FOLIO_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
