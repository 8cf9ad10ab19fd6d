/*
 * Carries SQL from the lower bounds straight to libsqlite3 or libpq, hiding their differences
 * behind one interface. A caller builds its values with I, T, D and Read, and passes them with a
 * statement number. That number is the key to a prepared statement kept by the connection, so the
 * text belonging to a number is looked at only when the statement has to be prepared. Values come
 * back as texts, with NULL kept apart from an empty text, and a failing call ends in an exception.
 */
#include "bench/NativeConnection.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <set>
#include <stdexcept>

#include "platform/text/Format.h"

namespace kvbench {

Param I(long long v) {
    return {Param::Int, v, {}};
}
Param T(std::string v) {
    return {Param::Text, 0, std::move(v)};
}
// The time travels as text on both backends; the kind is kept so that Postgres can declare the
// parameter as a timestamp.
Param D(const CTime& t) {
    return {Param::Timestamp, 0, t.Format("%Y-%m-%d %H:%M:%S")};
}
Param Read(const std::optional<std::string>& v) {
    return v ? T(*v) : Param{Param::Null, 0, {}};
}

namespace {

class Sqlite : public Connection {
  public:
    Sqlite(const std::string& path, Prepare prepare) : prepare_(prepare) {
        // Without the create flag a wrong path is an error instead of a new, empty database.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("sqlite open " + path + ": " + sqlite3_errmsg(db_));
        // Waits up to 10,000 ms for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(db_, 10000);
    }
    ~Sqlite() override {
        // Statements must be finalized first, because sqlite3_close refuses to close a connection
        // that still has any. Entries left null by EveryExecution are harmless, as finalizing null
        // does nothing.
        for (auto& [id, st] : statements_) sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    void Exec(const char* sql) override {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied before it is freed, since sqlite3_exec allocated it.
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw std::runtime_error("sqlite: " + msg + " in: " + sql);
        }
    }
    long Run(int id, const char* sql, const std::vector<Param>& params, long long* key) override {
        // Only the first row sets the key; when no row comes back, the caller's value stays as it
        // was.
        bool first = true;
        return Step(id, sql, params, [&](sqlite3_stmt* st) {
            if (key && first) *key = sqlite3_column_int64(st, 0);
            first = false;
        });
    }
    std::vector<NativeRow> Query(int id, const char* sql,
                                 const std::vector<Param>& params) override {
        std::vector<NativeRow> rows;
        Step(id, sql, params, [&](sqlite3_stmt* st) {
            NativeRow& row = rows.emplace_back();
            for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
                const auto* text = sqlite3_column_text(st, i);
                // A null pointer means SQL NULL and becomes an empty optional, while an empty text
                // stays a value. The text is copied because the library's buffer lasts only until
                // the next step.
                if (text)
                    row.emplace_back(reinterpret_cast<const char*>(text));
                else
                    row.emplace_back();
            }
        });
        return rows;
    }

  private:
    // Binds, steps through the rows (each handed to row) and resets or frees the statement;
    // returns the rows changed.
    template <class OnRow>
    long Step(int id, const char* sql, const std::vector<Param>& params, OnRow row) {
        // A reference into the map: a new number starts as null, and preparing through the
        // reference fills the cache as well.
        sqlite3_stmt*& st = statements_[id];
        if (!st && sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) Fail(sql);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int n = static_cast<int>(i + 1);
            const Param& p = params[i];
            // SQLITE_STATIC makes the library keep a pointer instead of a copy. That holds because
            // params outlives the stepping, and the bindings are dropped before Step returns.
            // Timestamps are bound as text.
            const int rc = p.kind == Param::Int ? sqlite3_bind_int64(st, n, p.integer)
                           : p.kind == Param::Null
                               ? sqlite3_bind_null(st, n)
                               : sqlite3_bind_text(st, n, p.text.data(),
                                                   static_cast<int>(p.text.size()), SQLITE_STATIC);
            if (rc != SQLITE_OK) Fail(sql);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        if (rc != SQLITE_DONE) Fail(sql);
        // Counts the latest INSERT, UPDATE or DELETE, so after a SELECT it still holds an older
        // number; Query ignores it.
        const long changed = sqlite3_changes(db_);
        // Freeing the statement and clearing its slot forces the next call to prepare again.
        // Otherwise it is reset for reuse, and its pointers into params are cleared.
        if (prepare_ == Prepare::EveryExecution) {
            sqlite3_finalize(st);
            st = nullptr;
        } else {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
        return changed;
    }
    [[noreturn]] void Fail(const char* sql) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_) + " in: " + sql);
    }
    sqlite3* db_ = nullptr;
    Prepare prepare_;
    std::map<int, sqlite3_stmt*> statements_;
};

class Postgres : public Connection {
  public:
    explicit Postgres(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        // PQconnectdb returns an object even when connecting fails, so only the status tells.
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(std::string("postgresql connect: ") + PQerrorMessage(conn_));
        // Texts then pass in both directions as GBK bytes, and the server converts them to its own
        // encoding.
        PQsetClientEncoding(conn_, "GBK");
        // The statements name their tables without a schema; this path lets them be found in dbo.
        Exec("SET search_path TO dbo, public");
    }
    ~Postgres() override { PQfinish(conn_); }
    int ServerPid() const override { return PQbackendPID(conn_); }
    void Exec(const char* sql) override {
        Result res(PQexec(conn_, sql));
        Check(res.get(), sql);
    }
    long Run(int id, const char* sql, const std::vector<Param>& params, long long* key) override {
        Result res = Execute(id, sql, params);
        if (key && PQntuples(res.get()) > 0) *key = std::atoll(PQgetvalue(res.get(), 0, 0));
        // The count arrives as text, "3" for three rows changed, and is empty for a command that
        // has none, which gives 0.
        return std::atol(PQcmdTuples(res.get()));
    }
    std::vector<NativeRow> Query(int id, const char* sql,
                                 const std::vector<Param>& params) override {
        Result res = Execute(id, sql, params);
        std::vector<NativeRow> rows(static_cast<std::size_t>(PQntuples(res.get())));
        const int columns = PQnfields(res.get());
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int i = 0; i < columns; ++i)
                if (PQgetisnull(res.get(), r, i))
                    rows[r].emplace_back();
                else
                    rows[r].emplace_back(PQgetvalue(res.get(), r, i));
        return rows;
    }

  private:
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, Clear>;

    // Prepares a statement at its first use in this session and then only executes it. The
    // parameter types are fixed by the kinds in that first call, so a position must keep its kind
    // in later calls.
    Result Execute(int id, const char* sql, const std::vector<Param>& params) {
        const std::string name = kv::text::Format("s%d", id);
        if (!prepared_.count(id)) {
            // Parameter types as the layer's bound parameters give them: integers, texts the
            // server resolves from their use, timestamps.
            std::vector<Oid> types;
            for (const Param& p : params)
                types.push_back(p.kind == Param::Int ? 20 : p.kind == Param::Timestamp ? 1114 : 0);
            const std::string text = Numbered(sql);
            Result res(PQprepare(conn_, name.c_str(), text.c_str(), static_cast<int>(types.size()),
                                 types.data()));
            Check(res.get(), sql);
            // Recorded only after the check, so a statement that failed to prepare does not count
            // as ready.
            prepared_.insert(id);
        }
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const Param& p : params)
            texts.push_back(p.kind == Param::Int ? std::to_string(p.integer) : p.text);
        // Filled only once texts is complete, because these pointers lead into its strings and
        // would dangle if the vector moved them.
        std::vector<const char*> values;
        for (std::size_t i = 0; i < texts.size(); ++i)
            values.push_back(params[i].kind == Param::Null ? nullptr : texts[i].c_str());
        Result res(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0));
        Check(res.get(), sql);
        return res;
    }
    // "?" markers as $1, $2, ...
    static std::string Numbered(const char* sql) {
        // Turns "a = ? AND b = ?" into "a = $1 AND b = $2". Quotes are not looked at, so a
        // statement must not hold a question mark inside a literal.
        std::string out;
        int n = 0;
        for (const char* p = sql; *p; ++p) {
            if (*p == '?')
                out += kv::text::Format("$%d", ++n);
            else
                out += *p;
        }
        return out;
    }
    void Check(PGresult* res, const char* sql) {
        // A plain UPDATE ends as a command, while a SELECT or a RETURNING clause ends with tuples;
        // both are successes.
        const auto status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("postgresql: ") + PQresultErrorMessage(res) +
                                     " in: " + sql);
    }
    PGconn* conn_;
    std::set<int> prepared_;
};

}  // namespace

// The prepare choice reaches only SQLite; on PostgreSQL a statement is prepared once per
// connection whatever is asked.
std::unique_ptr<Connection> OpenNative(const BenchDb& db, Prepare prepare) {
    if (db.backend() == Backend::SQLite)
        return std::make_unique<Sqlite>(db.NativeTarget(), prepare);
    return std::make_unique<Postgres>(db.NativeTarget());
}

}  // namespace kvbench
