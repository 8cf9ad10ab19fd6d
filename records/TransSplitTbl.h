// CTransSplitTbl: record class over "[dbo].[TRANS]" for the two amounts a split shares between
// its pieces besides Amount: the key, ForeignAmount and MemoAmount. The merge reads them for its
// split postings only, after it has locked them (CTransCheckTbl), so that the lock of postings
// moved whole reads no more than it did. Same members, kinds and maxima as CTransTbl.
#pragma once

#include "records/RecordTbl.h"

// clang-format off
#define KV_TRANS_SPLIT_COLUMNS(COLUMN) \
    COLUMN(Long, Serial) \
    COLUMN(Money, ForeignAmount) \
    COLUMN(Money, MemoAmount)
// clang-format on

class CTransSplitTbl : public kv::records::CRecordTbl<CTransSplitTbl> {
  public:
    using CRecordTbl::CRecordTbl;

    KV_TRANS_SPLIT_COLUMNS(KV_COLUMN_FIELD)

    static constexpr const char* kTable = "[dbo].[TRANS]";
    static constexpr bool kGeneratedKey = true;
    static constexpr kv::records::ColumnInfo kColumns[] = {KV_TRANS_SPLIT_COLUMNS(KV_COLUMN_INFO)};

    void DoFieldExchange(CFieldExchange* pFX) override;
};
