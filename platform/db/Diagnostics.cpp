#include <algorithm>

#include "platform/db/Odbc.h"

namespace kv::db {

namespace {

// More than any driver here reports for one call; the bound keeps a driver that answers every
// record number from making the loop endless.
constexpr SQLSMALLINT kMaxRecords = 32;
constexpr SQLSMALLINT kMessageBuffer = 4096;

struct Fetched {
    DiagnosticRecord record;
    bool truncated = false;
};

bool Fetch(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, Fetched& out) {
    std::vector<SQLCHAR> text(kMessageBuffer);
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, number, state, &native, text.data(),
                                 static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size()) &&
        length < 32000) {
        text.resize(static_cast<size_t>(length) + 1);
        rc = SQLGetDiagRec(type, handle, number, state, &native, text.data(),
                           static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!Succeeded(rc)) return false;
    size_t got = std::min<size_t>(std::max<SQLSMALLINT>(length, 0), text.size() - 1);
    got = std::min(got, std::char_traits<char>::length(reinterpret_cast<char*>(text.data())));
    out.record.sqlState.assign(reinterpret_cast<char*>(state));
    out.record.nativeError = native;
    out.record.message.assign(reinterpret_cast<char*>(text.data()), got);
    // psqlODBC reports the length of the piece, not of the message: a piece that fills the
    // buffer may go on in the next record.
    out.truncated = length > static_cast<SQLSMALLINT>(got) || got + 1 >= text.size();
    return true;
}

}  // namespace

std::vector<DiagnosticRecord> CollectDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<DiagnosticRecord> records;
    if (handle == SQL_NULL_HANDLE) return records;
    bool previousTruncated = false;
    for (SQLSMALLINT number = 1; number <= kMaxRecords; ++number) {
        Fetched f;
        if (!Fetch(handleType, handle, number, f)) break;
        if (!records.empty()) {
            const DiagnosticRecord& last = records.back();
            bool sameOrigin =
                last.sqlState == f.record.sqlState && last.nativeError == f.record.nativeError;
            // psqlODBC hands a message longer than the buffer out in pieces, one per record
            // number, and ends with an empty piece when the message filled it exactly: join
            // them again.
            if (sameOrigin && (previousTruncated || f.record.message.empty())) {
                records.back().message += f.record.message;
                previousTruncated = f.truncated;
                continue;
            }
            // A driver that answers every record number with the same record.
            if (sameOrigin && last.message == f.record.message) break;
        }
        previousTruncated = f.truncated;
        records.push_back(std::move(f.record));
    }
    return records;
}

}  // namespace kv::db
