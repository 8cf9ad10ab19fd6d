// Statement parameters: values written or compared by the layer travel as bound parameters
// (SQLBindParameter), never spliced into the statement text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

namespace kv::db {

// The text with every byte that is not part of a well-formed two-byte GBK character (lead
// 0x81-0xFE, trail 0x40-0xFE but 0x7F) or an ASCII character other than NUL replaced by '?'.
// Stricter than kv::text::SanitizeGbk, which keeps 0x80 (the euro sign of code page 936):
// PostgreSQL takes any byte from 0x80 up as a lead byte, so a 0x80 before a quote would
// swallow the quote and end a string literal early.
std::string StrictGbk(std::string_view text);

struct Value {
    enum class Kind { Integer, Text, Timestamp };
    Kind kind = Kind::Integer;
    bool null = false;
    long long integer = 0;
    std::string text;              // GBK bytes
    SQL_TIMESTAMP_STRUCT ts = {};  // local date and time

    static Value Int(long long v) { return {Kind::Integer, false, v, {}, {}}; }
    static Value Text(std::string v) { return {Kind::Text, false, 0, std::move(v), {}}; }
    static Value Time(const SQL_TIMESTAMP_STRUCT& v) { return {Kind::Timestamp, false, 0, {}, v}; }
    static Value NullTime() { return {Kind::Timestamp, true, 0, {}, {}}; }
};

// Binds values as the input parameters 1..n of a statement and keeps what the driver reads
// at execution alive. Texts are bound as SQL_C_CHAR / SQL_VARCHAR with their byte length,
// after malformed GBK bytes and NULs are replaced by '?' (a server checking its encoding
// would otherwise refuse the statement); integers as SQL_INTEGER or SQL_BIGINT; dates as
// SQL_TYPE_TIMESTAMP, NULL when not set. REQUIRES: the binder outlives the execution.
// On PostgreSQL (strictGbk) texts are made StrictGbk: the server refuses 0x80.
//
// timestampsAsText: dates go as the text "YYYY-MM-DD HH:MM:SS" instead. SQLite keeps what it
// is given, and sqliteodbc writes a bound timestamp as "YYYY-MM-DD HH:MM:SS.000", which
// compares unequal to the same time written anywhere else.
class ParamBinder {
  public:
    void Bind(SQLHSTMT stmt, SQLHDBC dbc, const std::vector<Value>& values,
              std::string_view context, bool timestampsAsText = false, bool strictGbk = false);

  private:
    std::vector<Value> values_;
    std::vector<SQLLEN> indicators_;
};

}  // namespace kv::db
