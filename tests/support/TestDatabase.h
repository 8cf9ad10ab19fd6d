// A fresh hotel database for one test: the schema's tables and no rows, on the backend chosen
// by the environment variable KOLVISAR_TEST_BACKEND ("sqlite" or "postgresql"; default sqlite).
// The tables are the shipped schema's, or a variant of them that a hotel's own database may
// have (SchemaVariant.h).
//
// SQLite: a file in a temporary folder. PostgreSQL: a new database on the throw-away server
// that ./run test starts (KOLVISAR_PG_HOST, KOLVISAR_PG_PORT, KOLVISAR_PG_USER,
// KOLVISAR_PG_PASSWORD). Both are removed again when the object is destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/NativeDb.h"
#include "tests/support/SchemaVariant.h"

namespace kvtest {

Backend CurrentBackend();
const char* BackendName(Backend backend);

// Per-backend facts that tests branch on, rather than on the backend itself.
struct Quirks {
    static bool RowLocksBlockReaders();  // SQLite's write lock also holds off other writers
    static bool HasServerProcess();      // a server connection that a test can end
};

// Connection info of the PostgreSQL test server; throws when ./run has not set it.
struct PgServer {
    std::string host, port, user, password;
    static PgServer FromEnvironment();
    std::string LibpqConnInfo(const std::string& dbname) const;
};

class TestDatabase {
  public:
    // Creates the database with the hotel schema (schema/sqlite.sql or schema/postgresql.sql),
    // or the given variant of it.
    explicit TestDatabase(Schema schema = Schema::Shipped);
    // A PostgreSQL database on another server than the test server (a test's own,
    // tests/support/PgCluster.h), whatever the backend of the run.
    explicit TestDatabase(const PgServer& server, Schema schema = Schema::Shipped);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    Backend backend() const { return backend_; }
    Schema schema() const { return schema_; }
    // Full ODBC connection string (driver by path, no data source needed), with the login and
    // password of the test server for PostgreSQL.
    const std::string& ConnectString() const { return connect_; }
    // ODBC connection string attributes without the password, for tests of the settings.
    const std::string& Name() const { return name_; }

    // Native access (see NativeDb.h); one shared connection, and new ones on request.
    NativeDb& Native();
    std::unique_ptr<NativeDb> OpenNative() const;

    void Exec(const std::string& sql) { Native().Exec(sql); }
    std::string Scalar(const std::string& sql) { return Native().Scalar(sql); }
    std::vector<Row> Query(const std::string& sql) { return Native().Query(sql); }

    // Every row of the given tables, sorted, as text: compare two dumps to see that nothing
    // changed.
    std::string Dump(const std::vector<std::string>& tables);

    // Ends every other server connection to this database (PostgreSQL; no-op for SQLite).
    void TerminateOtherConnections();

  private:
    void CreateOn(const PgServer& server);
    Backend backend_;
    Schema schema_;
    std::string name_;    // SQLite path or PostgreSQL database name
    std::string folder_;  // SQLite temporary folder
    std::string connect_;
    std::unique_ptr<NativeDb> native_;
    std::unique_ptr<PgServer> server_;  // the server of a PostgreSQL database
};

std::string ReadFile(const std::string& path);

}  // namespace kvtest
