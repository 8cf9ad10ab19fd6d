/*
 * Reads the results of an executed statement into memory through SQLGetData. FetchAll goes through
 * the rows and lets ReadCell convert each column by its kind, with ReadText collecting texts of
 * any length in pieces. FetchKey reads a single integer from the first result that has columns.
 * SQL_NO_DATA is an ordinary end here, not an error.
 */
#include "platform/db/Fetch.h"

#include <algorithm>
#include <cstring>

#include "platform/db/Time.h"
#include "platform/text/Cut.h"

namespace kv::db {

namespace {

using Kind = CFieldExchange::Kind;

// Large enough for every text of the hotel schema in one call.
constexpr SQLLEN kChunk = 1024;

// Sets the null flag but never clears it, so it needs a fresh cell, as FetchAll provides with a
// new Row for each fetch.
void ReadText(const Target& t, SQLUSMALLINT col, Cell& cell, std::string_view context) {
    char buf[kChunk];
    cell.text.clear();
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc =
            KV_ODBC(t, context, SQLGetData(t.handle, col, SQL_C_CHAR, buf, kChunk, &ind));
        if (rc == SQL_NO_DATA) return;  // everything was returned by the calls before
        if (ind == SQL_NULL_DATA) {
            cell.null = true;
            return;
        }
        // The indicator gives the bytes left before this call, and one byte of the buffer goes to
        // the terminator. A text of 1500 bytes gives 1023, then the remaining 477; one of 1023
        // bytes fits in one call. Checking the length keeps other warnings from being taken for a
        // cut text.
        const bool more = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= kChunk);
        size_t n = static_cast<size_t>(kChunk - 1);
        // Without a usable length the terminator decides where the last piece ends.
        if (!more) n = ind >= 0 ? std::min<size_t>(static_cast<size_t>(ind), n) : std::strlen(buf);
        cell.text.append(buf, n);
        if (!more) return;
    }
}

void ReadCell(const Target& t, SQLUSMALLINT col, const Column& c, Cell& cell,
              std::string_view context) {
    SQLLEN ind = 0;
    switch (c.kind) {
        case Kind::Text:
            ReadText(t, col, cell, context);
            // The limit counts bytes, and 0 means no limit.
            if (c.maxLength > 0 && cell.text.size() > static_cast<size_t>(c.maxLength))
                cell.text = kv::text::CutBytes(cell.text, static_cast<size_t>(c.maxLength));
            return;
        case Kind::Date: {
            SQL_TIMESTAMP_STRUCT ts{};
            KV_ODBC(t, context,
                    SQLGetData(t.handle, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind));
            // A zero year is no date: some drivers give it for values they cannot read.
            cell.null = ind == SQL_NULL_DATA || ts.year == 0;
            if (!cell.null)
                cell.integer =
                    CTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second).GetTime();
            return;
        }
        // Every other kind is read as a 64-bit integer, with 0 stored beside the null flag for
        // NULL.
        default: {
            SQLBIGINT v = 0;
            KV_ODBC(t, context, SQLGetData(t.handle, col, SQL_C_SBIGINT, &v, sizeof v, &ind));
            cell.null = ind == SQL_NULL_DATA;
            cell.integer = cell.null ? 0 : v;
            return;
        }
    }
}

}  // namespace

// With no columns given, every result column is read as text, and names, if not null, receives the
// labels. With columns given, names is left untouched and further result columns are ignored. Old
// rows are dropped first; if a fetch throws, the rows read so far remain.
void FetchAll(const Target& t, const std::vector<Column>& columns, std::vector<std::string>* names,
              std::vector<Row>& rows, std::string_view context) {
    rows.clear();
    SQLSMALLINT count = 0;
    KV_ODBC(t, context, SQLNumResultCols(t.handle, &count));
    std::vector<Column> cols = columns;
    if (cols.empty()) {
        cols.assign(count, Column{Kind::Text, 0});
        if (names) {
            names->clear();
            for (SQLSMALLINT i = 1; i <= count; ++i) {
                // The label alone: SQLDescribeCol makes psqlODBC look the column up in the
                // catalog (nullability), one more query per statement.
                SQLCHAR name[256] = {};
                SQLSMALLINT len = 0;
                KV_ODBC(t, context,
                        SQLColAttribute(t.handle, static_cast<SQLUSMALLINT>(i), SQL_DESC_LABEL,
                                        name, sizeof name, &len, nullptr));
                names->emplace_back(reinterpret_cast<char*>(name));
            }
        }
    } else if (static_cast<size_t>(count) < cols.size()) {
        throw CDBException(std::string(context),
                           {{"07009", 0, "the statement returned fewer columns than are bound"}});
    }
    for (;;) {
        SQLRETURN rc = KV_ODBC(t, context, SQLFetch(t.handle));
        if (rc == SQL_NO_DATA) break;
        Row row(cols.size());
        // Columns are read from left to right, since many drivers allow SQLGetData only in rising
        // order. ODBC numbers them from 1.
        for (size_t i = 0; i < cols.size(); ++i)
            ReadCell(t, static_cast<SQLUSMALLINT>(i + 1), cols[i], row[i], context);
        rows.push_back(std::move(row));
    }
}

// Returns false, with key unchanged, when there is no result with columns, no row or a NULL value.
bool FetchKey(const Target& t, long long& key, std::string_view context) {
    SQLSMALLINT count = 0;
    KV_ODBC(t, context, SQLNumResultCols(t.handle, &count));
    // A statement such as an INSERT gives a result without columns, so these are passed over until
    // one can be fetched from.
    while (count == 0) {
        if (KV_ODBC(t, context, SQLMoreResults(t.handle)) == SQL_NO_DATA) return false;
        KV_ODBC(t, context, SQLNumResultCols(t.handle, &count));
    }
    if (KV_ODBC(t, context, SQLFetch(t.handle)) == SQL_NO_DATA) return false;
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    KV_ODBC(t, context, SQLGetData(t.handle, 1, SQL_C_SBIGINT, &v, sizeof v, &ind));
    if (ind == SQL_NULL_DATA) return false;
    key = v;
    return true;
}

}  // namespace kv::db
