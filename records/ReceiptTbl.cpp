/*
 * Binds the receipt columns as output columns, Invoice first.
 */
#include "records/ReceiptTbl.h"

void CReceiptTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_RECEIPT_COLUMNS(KV_COLUMN_EXCHANGE)
}
