/*
 * Walks the group column list, so binding follows its order.
 */
#include "records/GrpProfileTbl.h"

void CGrpProfileTbl::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    KV_GRPPROFILE_COLUMNS(KV_COLUMN_EXCHANGE)
}
