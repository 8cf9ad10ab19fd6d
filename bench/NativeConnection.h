// The client libraries' own connections for the merge's lower bounds (NativeMerge.h): libsqlite3
// and libpq with no ODBC in between, statements prepared once per caller's number and run with
// parameters. Errors throw std::runtime_error.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/NativeMerge.h"
#include "platform/db/Time.h"

namespace kvbench {

struct Param {
    enum Kind { Int, Text, Timestamp, Null } kind;
    long long integer = 0;
    std::string text;
};
Param I(long long v);
Param T(std::string v);
Param D(const CTime& t);
// A value as read (NULL when absent), sent as text for the server to resolve from its use.
Param Read(const std::optional<std::string>& v);

using NativeRow = std::vector<std::optional<std::string>>;

// One connection of the client library, with statements identified by the caller's number.
class Connection {
  public:
    virtual ~Connection() = default;
    virtual void Exec(const char* sql) = 0;
    virtual int ServerPid() const { return 0; }
    // Runs statement id (its text is the same at every call); returns the rows it changed.
    // key: receives the first column of the first row returned (RETURNING).
    virtual long Run(int id, const char* sql, const std::vector<Param>& params,
                     long long* key = nullptr) = 0;
    // Runs statement id and returns its rows as texts.
    virtual std::vector<NativeRow> Query(int id, const char* sql,
                                         const std::vector<Param>& params) = 0;
};

std::unique_ptr<Connection> OpenNative(const BenchDb& db, Prepare prepare);

}  // namespace kvbench
