/*
 * Copies the caller's values, prepares the copies and hands ODBC their addresses, so nothing bound
 * points into the caller's vector. SQLBindParameter only records addresses; the driver reads the
 * values when the statement runs. A later Bind on the same binder replaces the copies and so ends
 * the use of the earlier bindings.
 */
#include "platform/db/Params.h"

#include <climits>
#include <cstdio>

#include "platform/db/Odbc.h"
#include "platform/text/Gbk.h"

namespace kv::db {

std::string StrictGbk(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c != 0 && c < 0x80) continue;
        const auto t = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
        if (c >= 0x81 && c <= 0xFE && t >= 0x40 && t <= 0xFE && t != 0x7F) {
            ++i;
            continue;
        }
        // Only the byte at i is replaced and the next one is judged by itself: 0x81 0x27 becomes
        // '?' and a kept quote. The length never changes. A lead byte at the end gets trail 0 and
        // fails the test.
        out[i] = '?';
    }
    return out;
}

void ParamBinder::Bind(SQLHSTMT stmt, SQLHDBC dbc, const std::vector<Value>& values,
                       std::string_view context, bool timestampsAsText, bool strictGbk) {
    values_ = values;
    if (timestampsAsText) {
        for (Value& v : values_) {
            // A null timestamp keeps its kind, so it is still bound as a NULL of timestamp type.
            if (v.kind != Value::Kind::Timestamp || v.null) continue;
            char text[64];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", v.ts.year, v.ts.month,
                          v.ts.day, v.ts.hour, v.ts.minute, v.ts.second);
            v = Value::Text(text);
        }
    }
    // Sized before the loop, since a later resize could move the addresses already bound.
    indicators_.assign(values_.size(), 0);
    const Target target = StmtTarget(stmt, dbc);
    for (size_t i = 0; i < values_.size(); ++i) {
        Value& v = values_[i];
        SQLLEN& ind = indicators_[i];
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        switch (v.kind) {
            case Value::Kind::Integer: {
                ind = v.null ? SQL_NULL_DATA : 0;
                // Only the SQL type depends on the value: 2147483647 goes as SQL_INTEGER,
                // 2147483648 as SQL_BIGINT. The C type stays 64-bit, matching the member bound.
                const bool wide = v.integer > INT_MAX || v.integer < INT_MIN;
                KV_ODBC(
                    target, context,
                    SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                     wide ? SQL_BIGINT : SQL_INTEGER, 0, 0, &v.integer, 0, &ind));
                break;
            }
            case Value::Kind::Text: {
                v.text = strictGbk ? StrictGbk(v.text) : kv::text::SanitizeGbk(v.text);
                ind = v.null ? SQL_NULL_DATA : static_cast<SQLLEN>(v.text.size());
                // A column size of 0 is refused by some drivers; the buffer is never empty
                // for them either (std::string always holds its terminating NUL).
                const SQLULEN size = v.text.empty() ? 1 : v.text.size();
                KV_ODBC(
                    target, context,
                    SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, size,
                                     0, v.text.data(), static_cast<SQLLEN>(v.text.size()), &ind));
                break;
            }
            case Value::Kind::Timestamp: {
                ind = v.null ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof v.ts);
                KV_ODBC(target, context,
                        SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP,
                                         SQL_TYPE_TIMESTAMP, 19, 0, &v.ts, sizeof v.ts, &ind));
                break;
            }
        }
    }
}

}  // namespace kv::db
