// Test values for bound columns, derived from a column's index so that every column of a row
// holds its own value: a column read into the wrong field, or bound under the wrong name, shows
// up as a mismatch. Values are compared as text (Show), which also normalises the database's
// forms of amounts ("80", "80.0", "80.00").
#pragma once

#include <string>
#include <vector>

#include "platform/db/Time.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstLogTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReceiptTbl.h"
#include "records/ReservationTbl.h"
#include "records/RoomTbl.h"
#include "records/TaMainTbl.h"
#include "records/TransTbl.h"
#include "tests/support/NativeDb.h"

namespace kvtest {

using kv::records::ColumnInfo;
using kv::records::ColumnKind;

// The sample value of the column with this index, in the form Show gives.
std::string Sample(ColumnKind kind, int index);
// The same value as an SQL literal for a native INSERT.
std::string SampleLiteral(ColumnKind kind, int index);

// A field's value as text: numbers in decimal, dates "YYYY-MM-DD HH:MM:SS" or "<not set>",
// texts as they are, amounts (Money, Rate) as %.2f / %.6f of their value ("" stays "").
std::string Show(ColumnKind kind, int32_t value);
std::string Show(ColumnKind kind, uint8_t value);
std::string Show(ColumnKind kind, const CTime& value);
std::string Show(ColumnKind kind, const std::string& value);

// Sets a field to the sample value of index.
void Assign(ColumnKind kind, kv::db::NumberField<int32_t>& field, int index);
void Assign(ColumnKind kind, kv::db::NumberField<uint8_t>& field, int index);
void Assign(ColumnKind kind, kv::db::DateField& field, int index);
void Assign(ColumnKind kind, kv::db::TextField& field, int index);

// The column's own name: "[dbo].[Reservation].[GrpAcct]" -> GrpAcct, "[Serial]" -> Serial.
std::string BareName(const std::string& bracketed);

// Native names: the table and column of a bracketed name ("[dbo].[TRANS]" -> TRANS, quoted
// for the backend; "[dbo].[Reservation].[GrpAcct]" -> GrpAcct).
std::string NativeTable(Backend backend, const std::string& bracketed);
std::string NativeColumn(Backend backend, const std::string& bracketed);

// INSERT of one row into the table with the sample values of columns[i] at index first + i;
// skip: bracketed names left out (a generated key).
std::string SampleInsert(Backend backend, const char* table, const ColumnInfo* columns, int count,
                         int first, const std::vector<std::string>& skip = {});

// Every field of a record, in binding order, through its member (Show of each).
std::vector<std::string> Values(CFolioTbl& rs);
std::vector<std::string> Values(CGrpProfileTbl& rs);
std::vector<std::string> Values(CGstLogTbl& rs);
std::vector<std::string> Values(CGstProfileTbl& rs);
std::vector<std::string> Values(CReceiptTbl& rs);
std::vector<std::string> Values(CReservationTbl& rs);
std::vector<std::string> Values(CRoomTbl& rs);
std::vector<std::string> Values(CTaMainTbl& rs);
std::vector<std::string> Values(CTransTbl& rs);

// Sets every field through its member to the sample of its index (first + binding index).
void AssignSamples(CFolioTbl& rs, int first);
void AssignSamples(CGrpProfileTbl& rs, int first);
void AssignSamples(CGstProfileTbl& rs, int first);
void AssignSamples(CReceiptTbl& rs, int first);
void AssignSamples(CReservationTbl& rs, int first);
void AssignSamples(CRoomTbl& rs, int first);
void AssignSamples(CTaMainTbl& rs, int first);
void AssignSamples(CTransTbl& rs, int first);

// The addresses of every field, in binding order, through its member.
std::vector<const void*> Addresses(CFolioTbl& rs);
std::vector<const void*> Addresses(CGrpProfileTbl& rs);
std::vector<const void*> Addresses(CGstLogTbl& rs);
std::vector<const void*> Addresses(CGstProfileTbl& rs);
std::vector<const void*> Addresses(CReceiptTbl& rs);
std::vector<const void*> Addresses(CReservationTbl& rs);
std::vector<const void*> Addresses(CRoomTbl& rs);
std::vector<const void*> Addresses(CTaMainTbl& rs);
std::vector<const void*> Addresses(CTransTbl& rs);

// The samples of indexes first .. first + count - 1, for the given columns.
std::vector<std::string> Samples(const ColumnInfo* columns, int count, int first);

}  // namespace kvtest
