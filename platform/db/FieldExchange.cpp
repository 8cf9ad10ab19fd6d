#include "platform/db/FieldExchange.h"

void CFieldExchange::Exchange(const char* name, Kind kind, void* value, int maxLength) {
    // Parameters are not used by this module's record classes; only output columns take part.
    if (type_ != outputColumn) return;
    visitor_.Field(next_++, name, kind, value, maxLength);
}

void RFX_Long(CFieldExchange* pFX, const char* name, int32_t& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Long, &value, 0);
}

void RFX_Int(CFieldExchange* pFX, const char* name, int& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Int, &value, 0);
}

void RFX_Byte(CFieldExchange* pFX, const char* name, uint8_t& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Byte, &value, 0);
}

void RFX_Date(CFieldExchange* pFX, const char* name, CTime& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Date, &value, 0);
}

void RFX_Text(CFieldExchange* pFX, const char* name, std::string& value, int nMaxLength,
              int /*nColumnType*/, short /*nScale*/) {
    pFX->Exchange(name, CFieldExchange::Kind::Text, &value, nMaxLength > 0 ? nMaxLength : 255);
}
