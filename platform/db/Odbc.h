// Inside the db layer: ODBC handles owned by RAII objects, and the one wrapper every ODBC call
// goes through. Check() returns the call's result when it succeeded (also with information,
// no data or data needed) and otherwise throws CDBException with every diagnostic record of
// the handle and what the layer was doing.
//
// Tracing: with the trace channel on and KOLVISAR_TRACE_ODBC set (or SetCallTrace(true)),
// every call is traced with its result and context. Contexts never hold a password.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/Exception.h"

namespace kv::db {

// The handle a call is made on, and the connection it belongs to (to ask whether the
// connection died when a call fails).
struct Target {
    SQLSMALLINT type;
    SQLHANDLE handle;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

inline Target EnvTarget(SQLHENV env) {
    return {SQL_HANDLE_ENV, env, SQL_NULL_HDBC};
}
inline Target DbcTarget(SQLHDBC dbc) {
    return {SQL_HANDLE_DBC, dbc, dbc};
}
inline Target StmtTarget(SQLHSTMT stmt, SQLHDBC dbc) {
    return {SQL_HANDLE_STMT, stmt, dbc};
}

void SetCallTrace(bool on);
bool CallTraceEnabled();

// Every diagnostic record of the handle, in order (SQLGetDiagRec until SQL_NO_DATA). Guarded
// against drivers that repeat a record or hand out a long message in pieces (psqlODBC), and
// bounded, so that a misbehaving driver can neither hang nor flood the caller.
std::vector<DiagnosticRecord> CollectDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The exception for a failed call on target: its records, and ConnectionLost when the driver
// reports the connection dead although the SQLSTATE does not say so.
CDBException MakeException(const Target& target, std::string_view context);

// Checks the result of one ODBC call (see the top of this file). `call` names the function.
SQLRETURN Check(SQLRETURN rc, const Target& target, const char* call, std::string_view context);

// True when the driver says the connection is gone (SQL_ATTR_CONNECTION_DEAD).
bool ConnectionDead(SQLHDBC dbc);

// Traces one ODBC call like Check and returns its result, without throwing: for calls whose
// failure the caller handles itself (clean-up, optional features).
SQLRETURN Traced(SQLRETURN rc, const Target& target, const char* call, std::string_view context);

inline bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// KV_ODBC(target, context, SQLExecute(h)): runs the call, checks it, names it in the trace.
#define KV_ODBC(target, context, ...) \
    ::kv::db::Check((__VA_ARGS__), (target), #__VA_ARGS__, (context))
// KV_ODBC_TRACED(target, context, SQLFreeStmt(h, SQL_CLOSE)): the same, returning the result.
#define KV_ODBC_TRACED(target, context, ...) \
    ::kv::db::Traced((__VA_ARGS__), (target), #__VA_ARGS__, (context))

template <SQLSMALLINT Type>
class Handle {
  public:
    Handle() = default;
    explicit Handle(SQLHANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, SQLHANDLE{})) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, SQLHANDLE{});
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != SQL_NULL_HANDLE; }
    void reset() {
        if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(Type, h_);
        h_ = SQL_NULL_HANDLE;
    }

  private:
    SQLHANDLE h_ = SQL_NULL_HANDLE;
};

using EnvHandle = Handle<SQL_HANDLE_ENV>;
using DbcHandle = Handle<SQL_HANDLE_DBC>;
using StmtHandle = Handle<SQL_HANDLE_STMT>;

// Allocates a handle of Type under parent (SQL_NULL_HANDLE for an environment).
template <SQLSMALLINT Type>
Handle<Type> Allocate(const Target& parent, std::string_view context) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(Type, parent.handle, &h);
    if (parent.handle == SQL_NULL_HANDLE) {
        if (!Succeeded(rc))
            throw CDBException(std::string(context), {{"HY001", 0, "SQLAllocHandle failed"}});
    } else {
        Check(rc, parent, "SQLAllocHandle", context);
    }
    return Handle<Type>(h);
}

}  // namespace kv::db
