/*
 * Implements one small SQL interface twice, over libsqlite3 and over libpq, and chooses between
 * them in the OpenNative functions. Both classes own their connection from constructor to
 * destructor, turn result rows into optional strings and report failures as exceptions. Scalar is
 * written once on top of the virtual Query, so it behaves alike for both.
 */
#include "tests/support/NativeDb.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <stdexcept>

#include "tests/support/TestDatabase.h"

namespace kvtest {

// No row, a row without columns and NULL all give an empty text, so a caller that must tell them
// apart has to use Query.
std::string NativeDb::Scalar(const std::string& sql) {
    auto rows = Query(sql);
    if (rows.empty() || rows[0].empty() || !rows[0][0]) return {};
    return *rows[0][0];
}

namespace {

class SqliteNative : public NativeDb {
  public:
    explicit SqliteNative(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
            // sqlite3_open leaves a handle even when it fails, null just for lack of memory. The
            // message belongs to that handle, so it is copied before the close.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("sqlite open " + path + ": " + msg);
        }
        // A statement that meets a lock of another connection retries for up to 30 s before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 30000);
    }
    ~SqliteNative() override { sqlite3_close(db_); }

    void Exec(const std::string& sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error("sqlite: " + msg + " in: " + sql);
        }
    }

    std::vector<Row> Query(const std::string& sql) override {
        sqlite3_stmt* st = nullptr;
        // Prepares the first statement of the text alone; several statements belong in Exec.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_) + " in: " + sql);
        std::vector<Row> rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                    row.emplace_back(std::nullopt);
                } else {
                    // The text is fetched before its length, since the conversion to text decides
                    // how many bytes sqlite3_column_bytes reports.
                    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                    row.emplace_back(std::string(text, sqlite3_column_bytes(st, i)));
                }
            }
            rows.push_back(std::move(row));
        }
        // The statement is released before the result is judged, so an error in the middle of the
        // rows does not leave it open.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_) + " in: " + sql);
        return rows;
    }

    int BackendPid() override { return 0; }

  private:
    sqlite3* db_ = nullptr;
};

class PgNative : public NativeDb {
  public:
    explicit PgNative(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            // A failed connection still has to be finished, and its message goes with it, so the
            // text is copied first.
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("postgresql connect: " + msg);
        }
        // The server converts between its own encoding and GBK from here on, in both directions.
        PQsetClientEncoding(conn_, "GBK");
        Exec("SET search_path TO dbo, public");
    }
    ~PgNative() override { PQfinish(conn_); }

    void Exec(const std::string& sql) override {
        PGresult* res = PQexec(conn_, sql.c_str());
        auto status = PQresultStatus(res);
        // Copied before PQclear, which frees the message along with the result.
        std::string msg = PQresultErrorMessage(res);
        PQclear(res);
        // Rows are accepted and discarded, so that a SELECT run for its effect, such as
        // pg_reload_conf(), can go through Exec.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error("postgresql: " + msg + " in: " + sql);
    }

    std::vector<Row> Query(const std::string& sql) override {
        PGresult* res = PQexec(conn_, sql.c_str());
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            std::string msg = PQresultErrorMessage(res);
            PQclear(res);
            throw std::runtime_error("postgresql: " + msg + " in: " + sql);
        }
        std::vector<Row> rows;
        for (int r = 0; r < PQntuples(res); ++r) {
            Row row;
            for (int c = 0; c < PQnfields(res); ++c) {
                if (PQgetisnull(res, r, c))
                    row.emplace_back(std::nullopt);
                else
                    row.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
            }
            rows.push_back(std::move(row));
        }
        PQclear(res);
        return rows;
    }

    int BackendPid() override { return PQbackendPID(conn_); }

  private:
    PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeDb> OpenNativeSqlite(const std::string& path) {
    return std::make_unique<SqliteNative>(path);
}

std::unique_ptr<NativeDb> OpenNativePostgres(const std::string& dbname) {
    return std::make_unique<PgNative>(PgServer::FromEnvironment().LibpqConnInfo(dbname));
}

std::unique_ptr<NativeDb> OpenNativePostgres(const PgServer& server, const std::string& dbname) {
    return std::make_unique<PgNative>(server.LibpqConnInfo(dbname));
}

}  // namespace kvtest
