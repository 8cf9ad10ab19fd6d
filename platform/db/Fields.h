// Inside the db layer: the bound fields of a record class and the values they hold, as the
// layer handles them (reading rows into members, copying members aside, comparing, binding),
// and the rule that decides which fields an Update writes (FieldsToWrite), for every writer of
// record rows to follow.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldExchange.h"
#include "platform/db/Params.h"

class CRecordset;

namespace kv::db {

struct Field {
    std::string name;  // as bound: "[Serial]", "[dbo].[GstProfile].[CompanyAcct]"
    CFieldExchange::Kind kind;
    void* value;      // the record class's member: its plain value (FieldValues.h)
    int maxLength;    // texts: bytes
    FieldMark* mark;  // the member's assignment mark and NULL state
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
    void Field(int, const char* name, CFieldExchange::Kind kind, void* value, int maxLength,
               FieldMark* mark) override {
        fields.push_back({name, kind, value, maxLength, mark});
    }
    std::vector<kv::db::Field> fields;
};

// A member that holds the NULL it was read with (or was given by AssignFields) reads as a NULL
// cell; a member changed without an assignment reads as its value.
Cell ReadMember(const Field& field);
// A NULL cell gives 0, "" or a not-set CTime, and the member notes that it holds a NULL. The
// member's assignment mark is left as it is.
void WriteMember(const Field& field, const Cell& cell);
// The value a record class's constructor gives the field.
Cell DefaultCell(CFieldExchange::Kind kind);
// Clears the assignment marks of the fields.
void ClearMarks(const std::vector<Field>& fields);

// The row an Edit started from: the members' values when Edit was called, and the row as it
// was read (whose cells say which columns were NULL).
struct EditStart {
    const Row& members;
    const Row& asRead;
};
// The positions (binding order) of the fields an Update writes; every writer of record rows
// writes exactly these columns.
//   Addition (edit null): every field assigned since AddNew, whatever its value, and every
//     field whose value differs from its starting value (DefaultCell) however it was changed.
//     A field left alone is not written, so the column's default applies.
//   Edit: every field whose value differs from edit->members, and every field assigned whose
//     column was NULL as read (a NULL differs from any value). A field left alone is never
//     written, NULL or not.
// With generatedKey the first field (the key the database numbers) is never written.
std::vector<size_t> FieldsToWrite(const std::vector<Field>& fields, bool generatedKey,
                                  const EditStart* edit = nullptr);

// Assigns every bound field of `from` to the same field of `to`, a record of the same class,
// but the fields whose bound names `except` lists ("[Serial]"); each field copied counts as
// assigned on `to`, and a field of `from` that holds a NULL gives `to` that NULL (written as
// NULL, not as 0 or ""). `from` is only read. Throws std::logic_error when the records do not
// bind the same kinds of fields.
void AssignFields(CRecordset& to, CRecordset& from, std::span<const std::string_view> except);
// The cell as a statement parameter of the field's kind.
Value ToParam(CFieldExchange::Kind kind, const Cell& cell);
// The member's value to write: a text longer than the field's maximum is cut to it, never
// inside a two-byte character, as it would be when read back (a server would refuse it).
Value WriteParam(const Field& field, const Cell& cell);
// The cell as text, as a free query would read it.
std::string CellText(CFieldExchange::Kind kind, const Cell& cell);

}  // namespace kv::db
