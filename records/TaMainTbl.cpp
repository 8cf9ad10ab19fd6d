/*
 * Binds the account columns in list order, after setting their type.
 */
#include "records/TaMainTbl.h"

void CTaMainTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_TAMAIN_COLUMNS(KV_COLUMN_EXCHANGE)
}
