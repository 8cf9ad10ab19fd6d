/*
 * Binds every stay column in list order, shared ones included.
 */
#include "records/ReservationTbl.h"

void CReservationTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_RESERVATION_COLUMNS(KV_COLUMN_EXCHANGE, KV_COLUMN_EXCHANGE)
}
