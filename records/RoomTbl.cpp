/*
 * Sets the output column type first, then binds the rooms' columns.
 */
#include "records/RoomTbl.h"

void CRoomTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_ROOM_COLUMNS(KV_COLUMN_EXCHANGE)
}
