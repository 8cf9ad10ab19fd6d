/*
 * Moves values between bound members, row cells and statement parameters, and decides which
 * columns a write touches. A Field's kind says what its void* points to, and its mark keeps what
 * the plain value cannot show: a NULL or an assignment. FieldsToWrite compares the members, read
 * as cells, with the cells an edit started from, and ToParam and WriteParam turn a cell into the
 * value to bind.
 */
#include "platform/db/Fields.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/db/Recordset.h"
#include "platform/db/Time.h"
#include "platform/text/Cut.h"

namespace kv::db {

using Kind = CFieldExchange::Kind;

Cell ReadMember(const Field& field) {
    Cell c;
    switch (field.kind) {
        case Kind::Long:
            c.integer = *static_cast<int32_t*>(field.value);
            break;
        case Kind::Int:
            c.integer = *static_cast<int*>(field.value);
            break;
        case Kind::Byte:
            c.integer = *static_cast<uint8_t*>(field.value);
            break;
        case Kind::Date: {
            const auto& t = *static_cast<CTime*>(field.value);
            // A date carries its own NULL: not set means NULL whatever the mark says, hence the
            // return before the mark is looked at.
            c.null = !t.IsSet();
            c.integer = t.GetTime();
            return c;
        }
        case Kind::Text:
            c.text = *static_cast<std::string*>(field.value);
            break;
    }
    // A value given without an assignment (through a std::string&) is not the NULL any more.
    c.null = field.mark->HoldsNull() && c.integer == 0 && c.text.empty();
    return c;
}

// Writes through pointers to the plain types, so the fields' own assignment operators do not run
// and the assignment mark stays untouched. Numbers and texts take the cell's value even when it is
// NULL, so a NULL cell has to carry 0 and an empty text.
void WriteMember(const Field& field, const Cell& cell) {
    switch (field.kind) {
        case Kind::Long:
            *static_cast<int32_t*>(field.value) = static_cast<int32_t>(cell.integer);
            break;
        case Kind::Int:
            *static_cast<int*>(field.value) = static_cast<int>(cell.integer);
            break;
        case Kind::Byte:
            *static_cast<uint8_t*>(field.value) = static_cast<uint8_t>(cell.integer);
            break;
        case Kind::Date:
            *static_cast<CTime*>(field.value) = cell.null ? CTime() : CTime(cell.integer);
            break;
        case Kind::Text:
            *static_cast<std::string*>(field.value) = cell.text;
            break;
    }
    field.mark->SetNull(cell.null);
}

Cell DefaultCell(Kind kind) {
    Cell c;
    c.null = kind == Kind::Date;
    return c;
}

void ClearMarks(const std::vector<Field>& fields) {
    for (const Field& f : fields) f.mark->SetAssigned(false);
}

std::vector<size_t> FieldsToWrite(const std::vector<Field>& fields, bool generatedKey,
                                  const EditStart* edit) {
    std::vector<size_t> written;
    for (size_t i = generatedKey ? 1 : 0; i < fields.size(); ++i) {
        const Cell now = ReadMember(fields[i]);
        // Members and cells are matched by position, so both rows of the edit must be in binding
        // order and as long as the field list.
        const Cell before = edit ? edit->members[i] : DefaultCell(fields[i].kind);
        // An added row has no value yet: every column counts as NULL.
        const bool wasNull = edit ? edit->asRead[i].null : true;
        // Assigning 0 to a number after AddNew equals the default cell, but the mark together with
        // wasNull still gets it written. Assigning 5 over a 5 that was read is not written.
        if (!(now == before) || (fields[i].mark->Assigned() && wasNull)) written.push_back(i);
    }
    return written;
}

void AssignFields(CRecordset& to, CRecordset& from, std::span<const std::string_view> except) {
    CollectFields toFields, fromFields;
    CFieldExchange toFx(toFields), fromFx(fromFields);
    to.DoFieldExchange(&toFx);
    from.DoFieldExchange(&fromFx);
    if (toFields.fields.size() != fromFields.fields.size())
        throw std::logic_error("assigning the fields of a record of another class");
    for (size_t i = 0; i < toFields.fields.size(); ++i) {
        const Field& f = toFields.fields[i];
        // Kinds are compared as the loop goes, so the fields before a mismatch are already copied
        // when this throws.
        if (f.kind != fromFields.fields[i].kind)
            throw std::logic_error("assigning the fields of a record of another class");
        bool skipped = false;
        for (std::string_view name : except) skipped = skipped || name == f.name;
        if (skipped) continue;
        WriteMember(f, ReadMember(fromFields.fields[i]));
        // SetAssigned rather than Assign, which would also end the NULL that WriteMember may just
        // have noted.
        f.mark->SetAssigned(true);
    }
}

Value ToParam(Kind kind, const Cell& cell) {
    switch (kind) {
        case Kind::Text: {
            Value v = Value::Text(cell.text);
            // The flag is set on a text value, so a NULL still goes out with the type of its
            // column.
            v.null = cell.null;
            return v;
        }
        case Kind::Date: {
            if (cell.null) return Value::NullTime();
            std::time_t t = static_cast<std::time_t>(cell.integer);
            std::tm parts{};
            // The parameter holds local time. tm counts years from 1900 and months from 0, so
            // March 2024 arrives as 124 and 2 and leaves as 2024 and 3.
            localtime_r(&t, &parts);
            SQL_TIMESTAMP_STRUCT ts{};
            ts.year = static_cast<SQLSMALLINT>(parts.tm_year + 1900);
            ts.month = static_cast<SQLUSMALLINT>(parts.tm_mon + 1);
            ts.day = static_cast<SQLUSMALLINT>(parts.tm_mday);
            ts.hour = static_cast<SQLUSMALLINT>(parts.tm_hour);
            ts.minute = static_cast<SQLUSMALLINT>(parts.tm_min);
            ts.second = static_cast<SQLUSMALLINT>(parts.tm_sec);
            return Value::Time(ts);
        }
        default: {
            Value v = Value::Int(cell.integer);
            v.null = cell.null;
            return v;
        }
    }
}

Value WriteParam(const Field& field, const Cell& cell) {
    Value v = ToParam(field.kind, cell);
    // A maximum of 0 means no limit here.
    if (field.kind == Kind::Text && field.maxLength > 0 &&
        v.text.size() > static_cast<size_t>(field.maxLength))
        v.text = kv::text::CutBytes(v.text, static_cast<size_t>(field.maxLength));
    return v;
}

std::string CellText(Kind kind, const Cell& cell) {
    // A NULL and an empty text both come out as an empty string.
    if (cell.null) return {};
    switch (kind) {
        case Kind::Text:
            return cell.text;
        case Kind::Date:
            return CTime(cell.integer).Format("%Y-%m-%d %H:%M:%S");
        default:
            return std::to_string(cell.integer);
    }
}

}  // namespace kv::db
