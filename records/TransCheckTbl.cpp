/*
 * Binds the short check list alone, not the whole table.
 */
#include "records/TransCheckTbl.h"

void CTransCheckTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_TRANS_CHECK_COLUMNS(KV_COLUMN_EXCHANGE)
}
