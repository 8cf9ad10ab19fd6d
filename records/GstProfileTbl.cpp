/*
 * Binds shared and unshared columns alike, through the same macro.
 */
#include "records/GstProfileTbl.h"

void CGstProfileTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_GSTPROFILE_COLUMNS(KV_COLUMN_EXCHANGE, KV_COLUMN_EXCHANGE)
}
