// Direct access to a test database through the database's own client library (libsqlite3,
// libpq), bypassing ODBC and the module's db layer: tests use it to set up rows, to inject
// faults (triggers, removed rows, locks, ended connections) and to check what was written.
//
// Statements are written in the backend's native dialect (PostgreSQL: lower-case names, the
// dbo schema first on the search path). Texts travel as GBK bytes on both backends.
// Every failure throws std::runtime_error with the server's message.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvtest {

enum class Backend { SQLite, PostgreSQL };

using Row = std::vector<std::optional<std::string>>;  // nullopt is SQL NULL

class NativeDb {
  public:
    virtual ~NativeDb() = default;
    // Runs one or more statements separated by ';'.
    virtual void Exec(const std::string& sql) = 0;
    // Rows of a query, every value as text.
    virtual std::vector<Row> Query(const std::string& sql) = 0;
    // First column of the first row; empty text for no row or NULL.
    std::string Scalar(const std::string& sql);
    // The backend's process id for this connection (PostgreSQL), 0 for SQLite.
    virtual int BackendPid() = 0;
};

// Opens a native connection: SQLite path, or PostgreSQL database name on the test server.
std::unique_ptr<NativeDb> OpenNativeSqlite(const std::string& path);
std::unique_ptr<NativeDb> OpenNativePostgres(const std::string& dbname);
struct PgServer;
// ... on another PostgreSQL server than the test server (tests/support/PgCluster.h).
std::unique_ptr<NativeDb> OpenNativePostgres(const PgServer& server, const std::string& dbname);

}  // namespace kvtest
