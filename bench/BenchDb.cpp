/*
 * Creates, copies, attaches and removes the SQLite files or PostgreSQL databases that the
 * benchmarks run on. Create and Clone construct the owning object before the database itself
 * exists, so that when a later step throws, the destructor still clears away what was made.
 * Server-wide commands go through a short connection to the postgres database, the rest through a
 * connection to the database itself. Attach gives an object that removes nothing when it is
 * destroyed.
 */
#include "bench/BenchDb.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/TestDatabase.h"

namespace kvbench {

namespace {

namespace fs = std::filesystem;

// One folder for the process's SQLite files, removed at exit.
const std::string& Folder() {
    static const std::string folder = [] {
        std::string tmpl = (fs::temp_directory_path() / "kolvisar-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return tmpl;
    }();
    return folder;
}

// The process id separates processes that run at once, the counter the databases of one process:
// process 4711 asking third for "combine" gets "kvb_4711_3_combine". The name goes unquoted into
// SQL, so a label may hold only lower-case letters, digits and underscores.
std::string UniqueName(const std::string& label) {
    static int counter = 0;
    return "kvb_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" + label;
}

}  // namespace

const char* BackendLabel(Backend backend) {
    return backend == Backend::PostgreSQL ? "PostgreSQL" : "SQLite";
}

bool HavePostgres() {
    const char* port = std::getenv("KOLVISAR_PG_PORT");
    const char* user = std::getenv("KOLVISAR_PG_USER");
    return port && *port && user && *user;
}

std::unique_ptr<BenchDb> BenchDb::Create(Backend backend, const std::string& label) {
    const std::string schema = std::string(KOLVISAR_SOURCE_DIR) + "/schema/" +
                               (backend == Backend::SQLite ? "sqlite.sql" : "postgresql.sql");
    std::unique_ptr<BenchDb> db;
    if (backend == Backend::SQLite) {
        db.reset(new BenchDb(backend, Folder() + "/" + UniqueName(label) + ".db"));
    } else {
        db.reset(new BenchDb(backend, UniqueName(label)));
        // template0 is the template that lets a new database choose an encoding other than the
        // server's default.
        kvtest::OpenNativePostgres("postgres")
            ->Exec("CREATE DATABASE " + db->name_ + " ENCODING 'UTF8' TEMPLATE template0");
    }
    // The connection is a temporary and closes at the end of this statement, so a Clone that
    // follows finds no open session.
    db->Native()->Exec(kvtest::ReadFile(schema));
    return db;
}

std::unique_ptr<BenchDb> BenchDb::Attach(Backend backend, const std::string& name) {
    return std::unique_ptr<BenchDb>(new BenchDb(backend, name, false));
}

BenchDb::~BenchDb() {
    if (!owned_) return;
    try {
        if (backend_ == Backend::SQLite) {
            std::error_code ec;
            fs::remove(name_, ec);
        } else {
            // FORCE ends sessions that are still open, which would otherwise make the drop fail. A
            // database cannot be dropped from a connection to itself.
            kvtest::OpenNativePostgres("postgres")
                ->Exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        }
    } catch (const std::exception&) {
        // The throw-away server goes with ./run bench; a leftover database harms nothing.
    }
}

std::unique_ptr<BenchDb> BenchDb::Clone(const std::string& label) const {
    std::unique_ptr<BenchDb> copy;
    if (backend_ == Backend::SQLite) {
        copy.reset(new BenchDb(backend_, Folder() + "/" + UniqueName(label) + ".db"));
        // Only the main file is copied, not a journal beside it; this is why no connection may be
        // open.
        fs::copy_file(name_, copy->name_);
        // On the disk before a run starts: the first commit's fsync would write the whole copy.
        const int fd = open(copy->name_.c_str(), O_RDONLY);
        if (fd < 0 || fsync(fd) != 0) throw std::runtime_error("cannot sync " + copy->name_);
        close(fd);
    } else {
        // PostgreSQL refuses to use a database as a template while another session is connected to
        // it.
        copy.reset(new BenchDb(backend_, UniqueName(label)));
        // FILE_COPY copies the files; the default (WAL_LOG) writes every page through the log.
        kvtest::OpenNativePostgres("postgres")
            ->Exec("CREATE DATABASE " + copy->name_ + " TEMPLATE " + name_ + " STRATEGY FILE_COPY");
    }
    return copy;
}

std::string BenchDb::ConnectString(const std::string& extra) const {
    if (backend_ == Backend::SQLite)
        return std::string("Driver=") + KOLVISAR_SQLITE_ODBC_DRIVER + ";Database=" + name_ +
               ";Timeout=10000;" + extra;
    const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
    return std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER + ";Servername=" + pg.host +
           ";Port=" + pg.port + ";Database=" + name_ + ";Username=" + pg.user +
           ";Password=" + pg.password + ";" + extra;
}

std::string BenchDb::NativeTarget() const {
    if (backend_ == Backend::SQLite) return name_;
    return kvtest::PgServer::FromEnvironment().LibpqConnInfo(name_);
}

std::unique_ptr<kvtest::NativeDb> BenchDb::Native() const {
    return backend_ == Backend::SQLite ? kvtest::OpenNativeSqlite(name_)
                                       : kvtest::OpenNativePostgres(name_);
}

}  // namespace kvbench
