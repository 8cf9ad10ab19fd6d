/*
 * Turns a column kind and an index into a repeatable test value, then writes, assigns and reads it
 * back in one text form. Sample is the root: SampleLiteral, SampleInsert, Samples and the number
 * and text overloads of Assign go through it, and dates share SampleDate, so a row inserted
 * natively equals one filled through a record's members. Values reads the members through Show for
 * comparison with Samples. The match rests on position: both sides count columns in list order
 * from the same first index. Nothing is kept between calls.
 */
#include "tests/records/ColumnValues.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/text/Gbk.h"

namespace kvtest {

namespace {

// Odd indexes give negative values, so a lost sign shows up as a mismatch.
int Sign(int index) {
    return index % 2 ? -1 : 1;
}

// Index 13 gives 2014-02-14 09:31:49. Days stop at 28 so that the date exists in every month.
CTime SampleDate(int index) {
    // Distinct for every index below 420 (20, 12 and 28 have 420 as least common multiple);
    // hours from 8 to 19 stay clear of daylight-saving changes.
    return CTime(2001 + index % 20, 1 + index % 12, 1 + index % 28, 8 + index % 12,
                 (index * 7) % 60, (index * 13) % 60);
}

// The sign is printed apart from units, which must not be negative. The fraction is padded with
// zeros to places digits: Money at index 1 has fraction 7 and gives "-2.07", where no padding
// would give "-2.7".
std::string Fixed(int index, int units, int places, long fraction) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%d.%0*ld", Sign(index) < 0 ? "-" : "", units, places,
                  fraction);
    return buf;
}

std::string Amount(const std::string& text, const char* format) {
    // Empty text stays empty, since atof would turn it into 0 and an unset amount could no longer
    // be told from a zero one.
    if (text.empty()) return text;
    char buf[64];
    std::snprintf(buf, sizeof buf, format, std::atof(text.c_str()));
    return buf;
}

}  // namespace

std::string BareName(const std::string& bracketed) {
    size_t open = bracketed.rfind('[');
    size_t close = bracketed.rfind(']');
    // A name without a proper bracket pair comes back unchanged, so plain names may be passed too.
    if (open == std::string::npos || close == std::string::npos || close < open) return bracketed;
    return bracketed.substr(open + 1, close - open - 1);
}

namespace {

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string Sample(ColumnKind kind, int index) {
    switch (kind) {
        case ColumnKind::Long:
            return std::to_string(Sign(index) * (100000 + index));
        case ColumnKind::Int:
            return std::to_string(Sign(index) * (2000 + index));
        case ColumnKind::Byte:
            // Stays within 1 to 255, so it fits a byte and is never 0. Index 0 gives 129 and index
            // 1 gives 166. As 37 and 255 share no factor, values repeat only after 255 indexes.
            return std::to_string(1 + (index * 37 + 128) % 255);
        case ColumnKind::Date:
            return SampleDate(index).Format("%Y-%m-%d %H:%M:%S");
        case ColumnKind::Text:
        case ColumnKind::LongText:
            // The GBK prefix puts non-ASCII bytes in each text, so a wrong conversion shows up as
            // well as a wrong column.
            return kv::text::Gbk("值") + "v" + std::to_string(index);
        case ColumnKind::Money:
            return Fixed(index, index + 1, 2, (index * 7) % 100);
        case ColumnKind::Rate:
            return Fixed(index, index + 1, 6, (index * 7919L) % 1000000);
    }
    return {};
}

std::string SampleLiteral(ColumnKind kind, int index) {
    std::string value = Sample(kind, index);
    switch (kind) {
        case ColumnKind::Date:
        case ColumnKind::Text:
        case ColumnKind::LongText:
            // No escaping is needed because the samples of these kinds contain no quote.
            return "'" + value + "'";
        default:
            return value;
    }
}

std::string Show(ColumnKind, int32_t value) {
    return std::to_string(value);
}
std::string Show(ColumnKind, uint8_t value) {
    return std::to_string(unsigned(value));
}
std::string Show(ColumnKind, const CTime& value) {
    return value.IsSet() ? value.Format("%Y-%m-%d %H:%M:%S") : "<not set>";
}
std::string Show(ColumnKind kind, const std::string& value) {
    if (kind == ColumnKind::Money) return Amount(value, "%.2f");
    if (kind == ColumnKind::Rate) return Amount(value, "%.6f");
    return value;
}

void Assign(ColumnKind kind, kv::db::NumberField<int32_t>& field, int index) {
    // Parsing the text of Sample keeps the assigned number equal to the inserted one.
    field = std::atoi(Sample(kind, index).c_str());
}
void Assign(ColumnKind kind, kv::db::NumberField<uint8_t>& field, int index) {
    field = static_cast<uint8_t>(std::atoi(Sample(kind, index).c_str()));
}
void Assign(ColumnKind, kv::db::DateField& field, int index) {
    field = SampleDate(index);
}
void Assign(ColumnKind kind, kv::db::TextField& field, int index) {
    field = Sample(kind, index);
}

std::string NativeTable(Backend backend, const std::string& bracketed) {
    std::string name = BareName(bracketed);
    // PostgreSQL matches quoted names by case, so the name is lowered before quoting:
    // "[dbo].[TRANS]" becomes "trans" in double quotes there and [TRANS] elsewhere. The schema
    // part is dropped.
    return backend == Backend::PostgreSQL ? "\"" + Lower(name) + "\"" : "[" + name + "]";
}

std::string NativeColumn(Backend backend, const std::string& bracketed) {
    return NativeTable(backend, bracketed);
}

std::string SampleInsert(Backend backend, const char* table, const ColumnInfo* columns, int count,
                         int first, const std::vector<std::string>& skip) {
    std::string names, values;
    for (int i = 0; i < count; ++i) {
        bool skipped = false;
        // Entries of skip must equal the full bracketed name of the column, in the same case.
        for (const auto& s : skip) skipped = skipped || s == columns[i].name;
        if (skipped) continue;
        if (!names.empty()) {
            names += ",";
            values += ",";
        }
        names += NativeColumn(backend, columns[i].name);
        // The index follows the column's position even after a skip: with first 0 and column 0
        // left out, column 1 still gets sample 1, as in Samples.
        values += SampleLiteral(columns[i].kind, first + i);
    }
    return "INSERT INTO " + NativeTable(backend, table) + " (" + names + ") VALUES (" + values +
           ")";
}

std::vector<std::string> Samples(const ColumnInfo* columns, int count, int first) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(Sample(columns[i].kind, first + i));
    return out;
}

// Values and AssignSamples walk the members through the classes' own column lists.
#define KV_TEST_SHOW(kind, field) values.push_back(Show(ColumnKind::kind, rs.field));
// Expands once per column, so index++ steps through the list in the same order as Samples. It
// relies on locals named rs and index.
#define KV_TEST_ASSIGN(kind, field) Assign(ColumnKind::kind, rs.field, index++);
#define KV_TEST_ADDRESS(kind, field) addresses.push_back(&rs.field);
// The second argument is the name of a column list macro, which is called with one of the macros
// above and applies it to each column.
#define KV_TEST_CLASS(Class, ...)                                                                  \
    std::vector<std::string> Values(Class& rs) {                                                   \
        std::vector<std::string> values;                                                           \
        __VA_ARGS__(KV_TEST_SHOW)                                                                  \
        return values;                                                                             \
    }                                                                                              \
    void AssignSamples(Class& rs, int index){__VA_ARGS__(KV_TEST_ASSIGN)} std::vector<const void*> \
    Addresses(Class& rs) {                                                                         \
        std::vector<const void*> addresses;                                                        \
        __VA_ARGS__(KV_TEST_ADDRESS)                                                               \
        return addresses;                                                                          \
    }
// The two lists with SHARED columns, read as plain columns.
#define KV_TEST_GSTPROFILE_COLUMNS(M) KV_GSTPROFILE_COLUMNS(M, M)
#define KV_TEST_RESERVATION_COLUMNS(M) KV_RESERVATION_COLUMNS(M, M)

KV_TEST_CLASS(CFolioTbl, KV_FOLIO_COLUMNS)
KV_TEST_CLASS(CGrpProfileTbl, KV_GRPPROFILE_COLUMNS)
KV_TEST_CLASS(CGstProfileTbl, KV_TEST_GSTPROFILE_COLUMNS)
KV_TEST_CLASS(CReceiptTbl, KV_RECEIPT_COLUMNS)
KV_TEST_CLASS(CReservationTbl, KV_TEST_RESERVATION_COLUMNS)
KV_TEST_CLASS(CRoomTbl, KV_ROOM_COLUMNS)
KV_TEST_CLASS(CTaMainTbl, KV_TAMAIN_COLUMNS)
KV_TEST_CLASS(CTransTbl, KV_TRANS_COLUMNS)

std::vector<std::string> Values(CGstLogTbl& rs) {
    std::vector<std::string> values;
// This list takes no macro argument but expands KV_GSTLOG_MAKE, so that name is defined just
// around its use and must be undefined before Addresses defines it differently.
#define KV_GSTLOG_MAKE(kind, field, name) KV_TEST_SHOW(kind, field)
    KV_GSTLOG_COLUMNS
#undef KV_GSTLOG_MAKE
    return values;
}

std::vector<const void*> Addresses(CGstLogTbl& rs) {
    std::vector<const void*> addresses;
#define KV_GSTLOG_MAKE(kind, field, name) KV_TEST_ADDRESS(kind, field)
    KV_GSTLOG_COLUMNS
#undef KV_GSTLOG_MAKE
    return addresses;
}

}  // namespace kvtest
