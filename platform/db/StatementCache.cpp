/*
 * Hands out ODBC statements as leases and takes them back for reuse. Acquire moves an idle
 * statement of the same text out of the cache or prepares a new one; when the lease ends, Release
 * closes the cursor and puts a statement worth keeping at the front of the idle list. That list
 * owns the entries and the map holds iterators into it, so both must change together. A lease
 * points back to its cache and must end before it.
 */
#include "platform/db/StatementCache.h"

#include <atomic>

#include "platform/text/Trace.h"

namespace kv::db {

StatementCache::Lease::~Lease() {
    if (!entry_) return;
    const bool keep = keep_ && !entry_->sql.empty();  // direct statements are never kept
    cache_->Release(std::move(entry_), keep);
}

void StatementCache::Lease::PrepareBinding(size_t count) {
    if (entry_->boundParams > count)
        KV_ODBC(target(), entry_->sql, SQLFreeStmt(get(), SQL_RESET_PARAMS));
    // Set before the caller binds, so it stays an upper bound even if binding stops halfway. After
    // a use with 3 parameters, a count of 2 unbinds them all first; a count of 4 does not.
    entry_->boundParams = count;
}

void StatementCache::ApplyTimeout(Entry& entry, int queryTimeout) {
    if (entry.queryTimeout == queryTimeout) return;
    SQLRETURN rc = KV_ODBC_TRACED(
        StmtTarget(entry.handle.get(), dbc_), "setting the query timeout",
        SQLSetStmtAttr(entry.handle.get(), SQL_ATTR_QUERY_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeout)),
                       SQL_IS_UINTEGER));
    if (!Succeeded(rc)) {
        // A driver without query timeouts (HYC00) still runs the statement; say so once.
        auto records = CollectDiagnostics(SQL_HANDLE_STMT, entry.handle.get());
        if (!records.empty() && records[0].sqlState != "HYC00")
            throw CDBException("setting the query timeout", std::move(records));
        static std::atomic<bool> told{false};
        if (!told.exchange(true)) kv::trace::Write("db: the driver has no query timeout\n");
    }
    // Recorded even when the driver has no timeouts, so reuse with the same value does not ask it
    // again.
    entry.queryTimeout = queryTimeout;
}

std::unique_ptr<StatementCache::Entry> StatementCache::NewEntry(int queryTimeout,
                                                                std::string_view context) {
    auto entry = std::make_unique<Entry>();
    entry->handle = Allocate<SQL_HANDLE_STMT>(DbcTarget(dbc_), context);
    ApplyTimeout(*entry, queryTimeout);
    return entry;
}

StatementCache::Lease StatementCache::Acquire(const std::string& sql, int queryTimeout) {
    auto found = bySql_.find(sql);
    if (found != bySql_.end()) {
        // Taken out of both containers while leased: a second Acquire of this text prepares
        // another statement, and a throw below frees this one.
        std::unique_ptr<Entry> entry = std::move(*found->second);
        idle_.erase(found->second);
        bySql_.erase(found);
        ApplyTimeout(*entry, queryTimeout);
        return Lease(this, std::move(entry));
    }
    auto entry = NewEntry(queryTimeout, sql);
    KV_ODBC(
        StmtTarget(entry->handle.get(), dbc_), sql,
        SQLPrepare(entry->handle.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                   static_cast<SQLINTEGER>(sql.size())));
    ++prepares_;
    entry->sql = sql;
    return Lease(this, std::move(entry));
}

StatementCache::Lease StatementCache::AcquireDirect(int queryTimeout) {
    return Lease(this, NewEntry(queryTimeout, "allocating a statement"));
}

void StatementCache::Release(std::unique_ptr<Entry> entry, bool keep) {
    SQLHSTMT h = entry->handle.get();
    if (keep) {
        const Target t = StmtTarget(h, dbc_);
        keep = Succeeded(KV_ODBC_TRACED(t, entry->sql, SQLFreeStmt(h, SQL_CLOSE)));
    }
    // Of two leases with the same text, the first one returned stays and the later one is dropped.
    if (!keep || bySql_.count(entry->sql)) return;  // freed by the handle's owner
    idle_.push_front(std::move(entry));
    bySql_[idle_.front()->sql] = idle_.begin();
    while (idle_.size() > capacity_) {
        // The map goes first, because its key is read from the entry that pop_back destroys.
        bySql_.erase(idle_.back()->sql);
        idle_.pop_back();
    }
}

void StatementCache::Clear() {
    bySql_.clear();
    idle_.clear();
}

}  // namespace kv::db
