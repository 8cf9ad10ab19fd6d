// Statement parameters: values written or compared by the layer travel as bound parameters
// (SQLBindParameter), never spliced into the statement text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

namespace kv::db {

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
//
// timestampsAsText: dates go as the text "YYYY-MM-DD HH:MM:SS" instead. SQLite keeps what it
// is given, and sqliteodbc writes a bound timestamp as "YYYY-MM-DD HH:MM:SS.000", which
// compares unequal to the same time written anywhere else.
class ParamBinder {
  public:
    void Bind(SQLHSTMT stmt, SQLHDBC dbc, const std::vector<Value>& values,
              std::string_view context, bool timestampsAsText = false);

  private:
    std::vector<Value> values_;
    std::vector<SQLLEN> indicators_;
};

}  // namespace kv::db
