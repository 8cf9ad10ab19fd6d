// Prepared statements of one connection, kept for reuse and keyed by their (translated) text.
// A statement is leased for one execution: the lease closes its cursor when it ends and puts
// it back, so statements of the same text never serve two users at once. Its parameters stay
// bound to the buffers of that execution, which are gone by then: every user binds its
// parameters again before executing, and PrepareBinding unbinds first the markers a use
// would not bind again (a filter's own '?' gives a text of the same shape with fewer
// parameters), so no execution reads a previous use's buffers. Re-binding alone is far
// cheaper for the driver than unbinding and binding all again. The least recently used
// statements are freed beyond the capacity.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/Odbc.h"

namespace kv::db {

class StatementCache {
    struct Entry {
        StmtHandle handle;
        std::string sql;
        int queryTimeout = 0;
        size_t boundParams = 0;  // no marker above this one is bound
    };

  public:
    explicit StatementCache(SQLHDBC dbc, size_t capacity = 128) : dbc_(dbc), capacity_(capacity) {}
    ~StatementCache() { Clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    class Lease {
      public:
        Lease(StatementCache* cache, std::unique_ptr<Entry> entry)
            : cache_(cache), entry_(std::move(entry)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        SQLHSTMT get() const { return entry_->handle.get(); }
        Target target() const { return StmtTarget(get(), cache_->dbc_); }
        const std::string& sql() const { return entry_->sql; }
        // Before binding the parameters 1..count: unbinds every parameter when a previous use
        // bound more, since those above count would stay bound to that use's freed buffers.
        // Throws on failure.
        void PrepareBinding(size_t count);
        // The statement is in an unknown state (its connection failed): free it, do not keep it.
        void Discard() { keep_ = false; }

      private:
        StatementCache* cache_;
        std::unique_ptr<Entry> entry_;
        bool keep_ = true;
    };

    // A statement prepared with sql, with the query timeout applied. Throws on failure.
    Lease Acquire(const std::string& sql, int queryTimeout);
    // A fresh, unprepared statement for SQLExecDirect; never kept.
    Lease AcquireDirect(int queryTimeout);

    void Clear();
    // SQLPrepare calls made so far: what reuse saves.
    long PrepareCount() const { return prepares_; }

  private:
    void Release(std::unique_ptr<Entry> entry, bool keep);
    std::unique_ptr<Entry> NewEntry(int queryTimeout, std::string_view context);
    void ApplyTimeout(Entry& entry, int queryTimeout);

    SQLHDBC dbc_;
    size_t capacity_;
    std::list<std::unique_ptr<Entry>> idle_;  // most recently used first
    std::unordered_map<std::string, std::list<std::unique_ptr<Entry>>::iterator> bySql_;
    long prepares_ = 0;
};

}  // namespace kv::db
