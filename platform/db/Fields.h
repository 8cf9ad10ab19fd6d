// Inside the db layer: the bound fields of a record class and the values they hold, as the
// layer handles them (reading rows into members, copying members aside, comparing, binding).
#pragma once

#include <string>
#include <vector>

#include "platform/db/FieldExchange.h"
#include "platform/db/Params.h"

namespace kv::db {

struct Field {
    std::string name;  // as bound: "[Serial]", "[dbo].[GstProfile].[CompanyAcct]"
    CFieldExchange::Kind kind;
    void* value;    // the record class's member
    int maxLength;  // texts: bytes
};

// One value of a row. Integers and dates (seconds since 1970) in `integer`, texts in `text`.
struct Cell {
    bool null = false;
    long long integer = 0;
    std::string text;
    bool operator==(const Cell&) const = default;
};
using Row = std::vector<Cell>;

// The fields DoFieldExchange declares, in binding order.
class CollectFields : public CFieldExchange::Visitor {
  public:
    void Field(int, const char* name, CFieldExchange::Kind kind, void* value,
               int maxLength) override {
        fields.push_back({name, kind, value, maxLength});
    }
    std::vector<kv::db::Field> fields;
};

Cell ReadMember(const Field& field);
// A NULL cell gives 0, "" or a not-set CTime.
void WriteMember(const Field& field, const Cell& cell);
// The value a record class's constructor gives the field.
Cell DefaultCell(CFieldExchange::Kind kind);
// The cell as a statement parameter of the field's kind.
Value ToParam(CFieldExchange::Kind kind, const Cell& cell);
// The member's value to write: a text longer than the field's maximum is cut to it, never
// inside a two-byte character, as it would be when read back (a server would refuse it).
Value WriteParam(const Field& field, const Cell& cell);
// The cell as text, as a free query would read it.
std::string CellText(CFieldExchange::Kind kind, const Cell& cell);

}  // namespace kv::db
