/*
 * Expands both column lists through one macro, profile before reservation.
 */
#include "records/GstLogTbl.h"

void CGstLogTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
#define KV_GSTLOG_MAKE KV_RECORD_EXCHANGE
    KV_GSTLOG_COLUMNS
#undef KV_GSTLOG_MAKE
}
