/*
 * Turns a record class's bindings into numbered calls on a visitor. The RFX routines reduce a
 * field to its plain value's address and its mark, and Exchange numbers them in call order.
 * SetFieldType(outputColumn) must come first, since nothing is passed on in the starting state.
 */
#include "platform/db/FieldExchange.h"

void CFieldExchange::Exchange(const char* name, Kind kind, void* value, int maxLength,
                              kv::db::FieldMark* mark) {
    // Parameters are not used by this module's record classes; only output columns take part.
    if (type_ != outputColumn) return;
    visitor_.Field(next_++, name, kind, value, maxLength, mark);
}

void RFX_Long(CFieldExchange* pFX, const char* name, kv::db::NumberField<int32_t>& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Long, value.ValueAddress(), 0, value.Mark());
}

void RFX_Int(CFieldExchange* pFX, const char* name, kv::db::NumberField<int>& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Int, value.ValueAddress(), 0, value.Mark());
}

void RFX_Byte(CFieldExchange* pFX, const char* name, kv::db::NumberField<uint8_t>& value) {
    pFX->Exchange(name, CFieldExchange::Kind::Byte, value.ValueAddress(), 0, value.Mark());
}

void RFX_Date(CFieldExchange* pFX, const char* name, kv::db::DateField& value) {
    // Cast before the pointer becomes void*: the receiver casts it back to CTime*, so it must be
    // that base's own address.
    pFX->Exchange(name, CFieldExchange::Kind::Date, static_cast<CTime*>(&value), 0, value.Mark());
}

void RFX_Text(CFieldExchange* pFX, const char* name, kv::db::TextField& value, int nMaxLength,
              int /*nColumnType*/, short /*nScale*/) {
    // A maximum of zero or less becomes 255.
    pFX->Exchange(name, CFieldExchange::Kind::Text, static_cast<std::string*>(&value),
                  nMaxLength > 0 ? nMaxLength : 255, value.Mark());
}
