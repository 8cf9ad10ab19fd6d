/*
 * Builds one throw-away database per TestDatabase object and removes it in the destructor. The
 * environment picks the backend: SQLite gets a file in its own temporary folder, PostgreSQL a
 * uniquely named database made through a short-lived connection to the "postgres" database. Either
 * way the schema runs on a native connection that the object keeps, and an ODBC connection string
 * to the same database is put together for the code under test.
 */
#include "tests/support/TestDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kvtest {

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string Env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The process id keeps parallel test programs apart and the counter the databases within one; the
// random part helps when a process id comes round again. Example: 4711_0_52013.
std::string UniqueSuffix() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream os;
    os << getpid() << "_" << counter++ << "_" << (rd() % 100000);
    return os.str();
}

}  // namespace

Backend CurrentBackend() {
    std::string b = Env("KOLVISAR_TEST_BACKEND", "sqlite");
    if (b == "postgresql" || b == "pg") return Backend::PostgreSQL;
    if (b == "sqlite") return Backend::SQLite;
    throw std::runtime_error("KOLVISAR_TEST_BACKEND must be sqlite or postgresql, not " + b);
}

const char* BackendName(Backend backend) {
    return backend == Backend::PostgreSQL ? "postgresql" : "sqlite";
}

bool Quirks::RowLocksBlockReaders() {
    return false;
}
bool Quirks::HasServerProcess() {
    return CurrentBackend() == Backend::PostgreSQL;
}

PgServer PgServer::FromEnvironment() {
    PgServer s{Env("KOLVISAR_PG_HOST", "127.0.0.1"), Env("KOLVISAR_PG_PORT"),
               Env("KOLVISAR_PG_USER"), Env("KOLVISAR_PG_PASSWORD")};
    // Only port and user are required: the host has a default, and a server may need no password.
    if (s.port.empty() || s.user.empty())
        throw std::runtime_error(
            "no PostgreSQL test server: run the tests through ./run test, which starts one and "
            "sets KOLVISAR_PG_PORT, KOLVISAR_PG_USER and KOLVISAR_PG_PASSWORD");
    return s;
}

// An empty password is left out altogether: libpq skips blanks after "=", so "password= dbname=x"
// would take "dbname=x" as the password.
std::string PgServer::LibpqConnInfo(const std::string& dbname) const {
    return "host=" + host + " port=" + port + " user=" + user +
           (password.empty() ? "" : " password=" + password) + " dbname=" + dbname +
           " connect_timeout=30";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

TestDatabase::TestDatabase(Schema schema) : backend_(CurrentBackend()), schema_(schema) {
    if (backend_ == Backend::SQLite) {
        std::filesystem::path tmp = std::filesystem::temp_directory_path();
        std::string tmpl = (tmp / "kolvisar-test-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so tmpl holds the real folder name afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = tmpl;
        name_ = folder_ + "/hotel.db";
        native_ = OpenNativeSqlite(name_);
        native_->Exec(SchemaSql(backend_, schema_));
        connect_ = std::string("Driver=") + KOLVISAR_SQLITE_ODBC_DRIVER + ";Database=" + name_ +
                   ";Timeout=10000;";
    } else {
        CreateOn(PgServer::FromEnvironment());
    }
}

TestDatabase::TestDatabase(const PgServer& server, Schema schema)
    : backend_(Backend::PostgreSQL), schema_(schema) {
    CreateOn(server);
}

void TestDatabase::CreateOn(const PgServer& pg) {
    server_ = std::make_unique<PgServer>(pg);
    // Lower-case letters, digits and underscores only, so the name works unquoted in SQL and
    // PostgreSQL's case folding leaves it unchanged.
    name_ = "kvt_" + UniqueSuffix();
    {
        auto admin = OpenNativePostgres(pg, "postgres");
        // template0 accepts an encoding that differs from template1's.
        admin->Exec("CREATE DATABASE " + name_ + " ENCODING 'UTF8' TEMPLATE template0");
    }
    native_ = OpenNativePostgres(pg, name_);
    native_->Exec(SchemaSql(backend_, schema_));
    connect_ = std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER + ";Servername=" + pg.host +
               ";Port=" + pg.port + ";Database=" + name_ + ";Username=" + pg.user +
               ";Password=" + pg.password + ";";
}

TestDatabase::~TestDatabase() {
    // Our own connection closes first, before its file or database is removed.
    native_.reset();
    try {
        if (backend_ == Backend::SQLite) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        } else {
            auto admin = OpenNativePostgres(*server_, "postgres");
            // FORCE ends sessions still open, such as those from OpenNative(), which would
            // otherwise make the drop fail.
            admin->Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        }
    } catch (const std::exception&) {
        // The throw-away server is removed by ./run anyway; a leftover database harms nothing.
    }
}

NativeDb& TestDatabase::Native() {
    return *native_;
}

std::unique_ptr<NativeDb> TestDatabase::OpenNative() const {
    return backend_ == Backend::SQLite ? OpenNativeSqlite(name_)
                                       : OpenNativePostgres(*server_, name_);
}

// Rows are sorted here because a SELECT without ORDER BY promises no order. A row of 101 and NULL
// becomes "101|<NULL>|", while an empty text leaves nothing before its bar.
std::string TestDatabase::Dump(const std::vector<std::string>& tables) {
    std::ostringstream os;
    for (const auto& table : tables) {
        std::vector<std::string> lines;
        for (const auto& row : Query("SELECT * FROM " + table)) {
            std::string line;
            for (const auto& v : row) line += (v ? *v : std::string("<NULL>")) + "|";
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        os << "== " << table << " (" << lines.size() << ")\n";
        for (const auto& l : lines) os << l << "\n";
    }
    return os.str();
}

void TestDatabase::TerminateOtherConnections() {
    if (backend_ != Backend::PostgreSQL) return;
    // Excluding pg_backend_pid() spares the shared connection that runs this statement, so
    // Native() stays usable.
    native_->Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                  name_ + "' AND pid <> pg_backend_pid()");
}

}  // namespace kvtest
