// Hotel databases for the benchmarks: one is built per data set (the template) and every run
// that writes gets its own copy, so that each run starts from the same rows.
//
// SQLite: files in one temporary folder of the process (a copy is a file copy). PostgreSQL:
// databases on the throw-away server of ./run bench (KOLVISAR_PG_HOST, ..._PORT, ..._USER,
// ..._PASSWORD); a copy is CREATE DATABASE ... TEMPLATE. Each database is removed when its
// object is destroyed. Errors throw std::runtime_error.
#pragma once

#include <memory>
#include <string>

#include "tests/support/NativeDb.h"

namespace kvbench {

using kvtest::Backend;

const char* BackendLabel(Backend backend);  // "SQLite", "PostgreSQL"

class BenchDb {
  public:
    // An empty hotel database with the schema of schema/ for the backend.
    static std::unique_ptr<BenchDb> Create(Backend backend, const std::string& label);
    ~BenchDb();
    BenchDb(const BenchDb&) = delete;
    BenchDb& operator=(const BenchDb&) = delete;

    // An existing database of this run (another process made it); it is not removed.
    static std::unique_ptr<BenchDb> Attach(Backend backend, const std::string& name);

    // A copy of every row. REQUIRES: no connection to this database is open.
    std::unique_ptr<BenchDb> Clone(const std::string& label) const;

    Backend backend() const { return backend_; }
    // SQLite file path or PostgreSQL database name.
    const std::string& name() const { return name_; }
    // ODBC connection string (driver by path); extra attributes are appended.
    std::string ConnectString(const std::string& extra = {}) const;
    // libpq conninfo (PostgreSQL) or the file path (SQLite).
    std::string NativeTarget() const;
    std::unique_ptr<kvtest::NativeDb> Native() const;

  private:
    BenchDb(Backend backend, std::string name, bool owned = true)
        : backend_(backend), name_(std::move(name)), owned_(owned) {}
    Backend backend_;
    std::string name_;
    bool owned_;
};

// Whether the PostgreSQL server of ./run bench is there (its environment is set).
bool HavePostgres();

}  // namespace kvbench
