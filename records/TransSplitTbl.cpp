/*
 * Binds the key and the two split amounts as output columns.
 */
#include "records/TransSplitTbl.h"

void CTransSplitTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_TRANS_SPLIT_COLUMNS(KV_COLUMN_EXCHANGE)
}
