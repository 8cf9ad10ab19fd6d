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
// The layer calls DoFieldExchange to learn the columns (names, kinds, maxima), to move a
// fetched row into the members, to copy the members aside and to find the changed fields.
// Reading: a NULL column gives 0, "" or a not-set CTime; a text longer than its maximum
// arrives cut to the maximum, never inside a two-byte GBK character.
#pragma once

#include <cstdint>
#include <string>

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
        virtual void Field(int index, const char* name, Kind kind, void* value, int maxLength) = 0;
    };

    explicit CFieldExchange(Visitor& visitor) : visitor_(visitor) {}

    void SetFieldType(FieldType type) { type_ = type; }
    FieldType GetFieldType() const { return type_; }

    // Called by the RFX routines.
    void Exchange(const char* name, Kind kind, void* value, int maxLength);

  private:
    Visitor& visitor_;
    FieldType type_ = noFieldType;
    int next_ = 0;
};

void RFX_Long(CFieldExchange* pFX, const char* name, int32_t& value);
void RFX_Int(CFieldExchange* pFX, const char* name, int& value);
void RFX_Byte(CFieldExchange* pFX, const char* name, uint8_t& value);
void RFX_Date(CFieldExchange* pFX, const char* name, CTime& value);
// nMaxLength in bytes; nColumnType and nScale are accepted as the framework has them.
void RFX_Text(CFieldExchange* pFX, const char* name, std::string& value, int nMaxLength = 255,
              int nColumnType = SQL_VARCHAR_TYPE, short nScale = 0);
