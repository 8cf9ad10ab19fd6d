/*
 * Binds the folio columns as output columns, in list order.
 */
#include "records/FolioTbl.h"

void CFolioTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_FOLIO_COLUMNS(KV_COLUMN_EXCHANGE)
}
