/*
 * Turns ODBC return codes into trace lines and exceptions. The ODBC call has already returned when
 * Traced or Check gets its code: Traced logs it and hands it back, while Check logs it through
 * Traced and throws what MakeException builds if the call failed. The state shared between calls
 * is the atomic trace switch.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/db/Odbc.h"
#include "platform/text/Trace.h"

namespace kv::db {

namespace {

std::atomic<int> g_callTrace{-1};  // -1 not yet read from the environment

const char* ResultName(SQLRETURN rc) {
    switch (rc) {
        case SQL_SUCCESS:
            return "SUCCESS";
        case SQL_SUCCESS_WITH_INFO:
            return "SUCCESS_WITH_INFO";
        case SQL_NO_DATA:
            return "NO_DATA";
        case SQL_NEED_DATA:
            return "NEED_DATA";
        case SQL_STILL_EXECUTING:
            return "STILL_EXECUTING";
        case SQL_ERROR:
            return "ERROR";
        case SQL_INVALID_HANDLE:
            return "INVALID_HANDLE";
        default:
            return "?";
    }
}

// The name of the ODBC function in "SQLExecute(stmt)".
std::string_view FunctionName(const char* call) {
    std::string_view s(call);
    size_t paren = s.find('(');
    return paren == std::string_view::npos ? s : s.substr(0, paren);
}

}  // namespace

bool ConnectionDead(SQLHDBC dbc) {
    if (dbc == SQL_NULL_HDBC) return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLRETURN rc =
        Traced(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), DbcTarget(dbc),
               "SQLGetConnectAttr", "asking whether the connection died");
    // A driver that cannot answer counts as not dead, so false is no proof that the connection
    // lives.
    return Succeeded(rc) && dead == SQL_CD_TRUE;
}

void SetCallTrace(bool on) {
    g_callTrace = on ? 1 : 0;
}

bool CallTraceEnabled() {
    int s = g_callTrace.load();
    if (s < 0) {
        const char* v = std::getenv("KOLVISAR_TRACE_ODBC");
        // Unset, empty and exactly "0" mean off; other text, even "no", means on. The result
        // replaces the -1, so later calls skip the environment.
        s = v && *v && std::strcmp(v, "0") != 0 ? 1 : 0;
        g_callTrace = s;
    }
    return s == 1 && kv::trace::Enabled();
}

CDBException MakeException(const Target& target, std::string_view context) {
    // The records are read before ConnectionDead runs, because a further ODBC call on the same
    // handle replaces its diagnostics.
    auto records = CollectDiagnostics(target.type, target.handle);
    if (records.empty()) records.push_back({"HY000", 0, "the driver gave no diagnostic record"});
    bool lostByRecords = false;
    for (const auto& r : records)
        lostByRecords = lostByRecords || CDBException::TellsOfLostSession(r);
    // The driver's word on the connection counts too, when the records say nothing of it.
    if (!lostByRecords && ConnectionDead(target.dbc))
        return CDBException(std::string(context), std::move(records),
                            CDBException::Category::ConnectionLost);
    return CDBException(std::string(context), std::move(records));
}

SQLRETURN Traced(SQLRETURN rc, const Target& target, const char* call, std::string_view context) {
    if (CallTraceEnabled()) {
        // The context can be a whole SQL statement, so at most 400 bytes of it are printed. The
        // explicit lengths are needed because a string_view need not end in a null.
        kv::trace::Printf("odbc %.*s -> %s: %.*s\n", static_cast<int>(FunctionName(call).size()),
                          FunctionName(call).data(), ResultName(rc),
                          static_cast<int>(std::min<size_t>(context.size(), 400)), context.data());
    }
    // NO_DATA and NEED_DATA are ordinary outcomes, not failures; SUCCESS_WITH_INFO does pass, so
    // the driver's warnings are printed too.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA && rc != SQL_NEED_DATA && CallTraceEnabled()) {
        for (const auto& r : CollectDiagnostics(target.type, target.handle))
            kv::trace::Printf("odbc   [%s] %s\n", r.sqlState.c_str(), r.message.c_str());
    }
    return rc;
}

SQLRETURN Check(SQLRETURN rc, const Target& target, const char* call, std::string_view context) {
    Traced(rc, target, call, context);
    switch (rc) {
        case SQL_SUCCESS:
        case SQL_SUCCESS_WITH_INFO:
        case SQL_NO_DATA:
        case SQL_NEED_DATA:
            return rc;
        // ERROR, INVALID_HANDLE and STILL_EXECUTING all end here, so a caller gets back only the
        // four codes above.
        default:
            throw MakeException(target, context);
    }
}

}  // namespace kv::db
