// What the record classes share: the kinds of bound columns, the description of one column,
// and the macros that turn a class's column list into its fields, its field exchange and its
// column table.
//
// Each record class keeps its columns in ONE list, an X-macro in its header:
//
//   #define KV_TRANS_COLUMNS(COLUMN) COLUMN(Long, Serial) COLUMN(Long, Register) ...
//
// in binding order, each entry the kind and the column's name, which is also the field's name.
// The class expands the list three times:
//   KV_TRANS_COLUMNS(KV_COLUMN_FIELD)       one public field per column, at its starting value
//   KV_TRANS_COLUMNS(KV_COLUMN_EXCHANGE)    DoFieldExchange: RFX_* with "[Name]", in order
//   KV_TRANS_COLUMNS(KV_COLUMN_INFO)        kColumns, the column table (names, kinds, maxima)
// The GstProfile and Reservation lists take a second macro, SHARED, for the columns that both
// tables have; the single-table classes treat SHARED like COLUMN, CGstLogTbl qualifies them.
//
// CRecordTbl (RecordTbl.h) gives every class its constructor, default connect and default SQL.
//
// The fields are the db layer's field values (platform/db/FieldValues.h), which read and assign
// like int32_t, int, uint8_t, CTime and std::string and note each assignment, so that an
// addition writes every field assigned and leaves the others to the database's defaults.
// Starting values (the constructor's, and the ones AddNew starts a row with): integers 0, texts
// empty, dates not set. No behaviour relies on a column's default being that value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/FieldExchange.h"
#include "platform/db/FieldValues.h"
#include "platform/db/Recordset.h"
#include "platform/db/Time.h"

namespace kv::records {

// How a column is bound. Money, Rate and LongText are text fields: Money and Rate columns are
// decimal in the database and travel as text (amounts as text); LongText holds 600 bytes.
enum class ColumnKind { Long, Int, Byte, Date, Text, Money, Rate, LongText };

// One bound column, as its record class binds it.
struct ColumnInfo {
    const char* member;  // the field's name in the class: "Serial", "Reservation_GrpAcct"
    const char* name;    // the bracketed name bound: "[Serial]", "[dbo].[Reservation].[GrpAcct]"
    ColumnKind kind;
    int maxLength;  // bytes for texts, 0 for the other kinds
};

constexpr int kTextMax = 255;
constexpr int kLongTextMax = 600;

// The connect string every record class returns from GetDefaultConnect. It is consulted only
// when a record set is given no connection, which the module never does.
inline constexpr const char* kDefaultConnect = "ODBC;DSN=vantordb";

constexpr bool IsTextKind(ColumnKind kind) {
    return kind == ColumnKind::Text || kind == ColumnKind::Money || kind == ColumnKind::Rate ||
           kind == ColumnKind::LongText;
}

}  // namespace kv::records

// --- per-kind pieces -------------------------------------------------------------------------

#define KV_FIELD_TYPE_Long ::kv::db::NumberField<int32_t>
#define KV_FIELD_TYPE_Int ::kv::db::NumberField<int>
#define KV_FIELD_TYPE_Byte ::kv::db::NumberField<uint8_t>
#define KV_FIELD_TYPE_Date ::kv::db::DateField
#define KV_FIELD_TYPE_Text ::kv::db::TextField
#define KV_FIELD_TYPE_Money ::kv::db::TextField
#define KV_FIELD_TYPE_Rate ::kv::db::TextField
#define KV_FIELD_TYPE_LongText ::kv::db::TextField

#define KV_FIELD_MAX_Long 0
#define KV_FIELD_MAX_Int 0
#define KV_FIELD_MAX_Byte 0
#define KV_FIELD_MAX_Date 0
#define KV_FIELD_MAX_Text ::kv::records::kTextMax
#define KV_FIELD_MAX_Money ::kv::records::kTextMax
#define KV_FIELD_MAX_Rate ::kv::records::kTextMax
#define KV_FIELD_MAX_LongText ::kv::records::kLongTextMax

#define KV_FIELD_RFX_Long(pFX, name, field) RFX_Long(pFX, name, field)
#define KV_FIELD_RFX_Int(pFX, name, field) RFX_Int(pFX, name, field)
#define KV_FIELD_RFX_Byte(pFX, name, field) RFX_Byte(pFX, name, field)
#define KV_FIELD_RFX_Date(pFX, name, field) RFX_Date(pFX, name, field)
#define KV_FIELD_RFX_Text(pFX, name, field) RFX_Text(pFX, name, field, KV_FIELD_MAX_Text)
#define KV_FIELD_RFX_Money(pFX, name, field) RFX_Text(pFX, name, field, KV_FIELD_MAX_Money)
#define KV_FIELD_RFX_Rate(pFX, name, field) RFX_Text(pFX, name, field, KV_FIELD_MAX_Rate)
#define KV_FIELD_RFX_LongText(pFX, name, field) RFX_Text(pFX, name, field, KV_FIELD_MAX_LongText)

// --- one column: field, exchange, table entry -------------------------------------------------
// The extra level lets a caller pass a kind or a field name that is itself a macro expansion.

#define KV_RECORD_FIELD(kind, field) KV_RECORD_FIELD_(kind, field)
#define KV_RECORD_FIELD_(kind, field) KV_FIELD_TYPE_##kind field;

// REQUIRES: expanded inside DoFieldExchange(CFieldExchange* pFX).
#define KV_RECORD_EXCHANGE(kind, field, name) KV_RECORD_EXCHANGE_(kind, field, name)
#define KV_RECORD_EXCHANGE_(kind, field, name) KV_FIELD_RFX_##kind(pFX, name, field);

#define KV_RECORD_INFO(kind, field, name) KV_RECORD_INFO_(kind, field, name)
#define KV_RECORD_INFO_(kind, field, name) \
    ::kv::records::ColumnInfo{#field, name, ::kv::records::ColumnKind::kind, KV_FIELD_MAX_##kind},

// Single-table classes: the field is named as the column, bound as "[Name]".
#define KV_COLUMN_FIELD(kind, column) KV_RECORD_FIELD(kind, column)
#define KV_COLUMN_EXCHANGE(kind, column) KV_RECORD_EXCHANGE(kind, column, "[" #column "]")
#define KV_COLUMN_INFO(kind, column) KV_RECORD_INFO(kind, column, "[" #column "]")
