/*
 * Binds Serial first, because the generated key is the first column.
 */
#include "records/TransTbl.h"

void CTransTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_TRANS_COLUMNS(KV_COLUMN_EXCHANGE)
}
