// Field exchange: how a record class binds its members to columns. DoFieldExchange declares
// the following fields as output columns and then calls one routine per column, in binding
// order, with the column's bracketed name:
//
//   void CTransTbl::DoFieldExchange(CFieldExchange* pFX) {
//       pFX->SetFieldType(CFieldExchange::outputColumn);
//       RFX_Long(pFX, "[Serial]", Serial);
//       RFX_Text(pFX, "[Room]", Room);               // 255 bytes
//       RFX_Date(pFX, "[Date]", Date);
//       ...
//   }
//
// The layer calls DoFieldExchange to learn the columns (names, kinds, maxima, where each
// member and its assignment mark are), to move a fetched row into the members, to copy the
// members aside and to find the fields to write. The members are the field values of
// FieldValues.h. Reading: a NULL column gives 0, "" or a not-set CTime; a text longer than its
// maximum arrives cut to the maximum, never inside a two-byte GBK character.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/FieldValues.h"
#include "platform/db/Time.h"

constexpr int SQL_VARCHAR_TYPE = 12;

class CFieldExchange {
  public:
    enum FieldType { noFieldType = -1, outputColumn = 0, param = 1 };
    enum class Kind { Long, Int, Byte, Date, Text };

    // What the layer does with each field in one pass over DoFieldExchange.
    class Visitor {
      public:
        virtual ~Visitor() = default;
        // value: the member's plain value (int32_t, int, uint8_t, CTime, std::string);
        // mark: its assignment mark and NULL state (FieldValues.h).
        virtual void Field(int index, const char* name, Kind kind, void* value, int maxLength,
                           kv::db::FieldMark* mark) = 0;
    };

    explicit CFieldExchange(Visitor& visitor) : visitor_(visitor) {}

    void SetFieldType(FieldType type) { type_ = type; }
    FieldType GetFieldType() const { return type_; }

    // Called by the RFX routines.
    void Exchange(const char* name, Kind kind, void* value, int maxLength, kv::db::FieldMark* mark);

  private:
    Visitor& visitor_;
    FieldType type_ = noFieldType;
    int next_ = 0;
};

void RFX_Long(CFieldExchange* pFX, const char* name, kv::db::NumberField<int32_t>& value);
void RFX_Int(CFieldExchange* pFX, const char* name, kv::db::NumberField<int>& value);
void RFX_Byte(CFieldExchange* pFX, const char* name, kv::db::NumberField<uint8_t>& value);
void RFX_Date(CFieldExchange* pFX, const char* name, kv::db::DateField& value);
// nMaxLength in bytes; nColumnType and nScale are accepted as the framework has them.
void RFX_Text(CFieldExchange* pFX, const char* name, kv::db::TextField& value, int nMaxLength = 255,
              int nColumnType = SQL_VARCHAR_TYPE, short nScale = 0);
