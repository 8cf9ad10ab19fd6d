/*
 * Turns the connection's false returns on begin and commit into CDBException, while the destructor
 * can only trace a failed rollback, as an exception leaving it would end the process.
 */
#include "platform/db/Transaction.h"

#include <exception>
#include <string>

#include "platform/text/Trace.h"

namespace kv::db {

Transaction::Transaction(CDatabase& db, CDatabase::TransactionKind kind) : db_(db) {
    if (!db_.BeginTrans(kind)) throw CDBException("beginning a transaction", db_.LastFailure());
}

Transaction::~Transaction() {
    // A transaction that the connection no longer has open, ended other than through this guard,
    // needs no rollback.
    if (committed_ || !db_.InTransaction()) return;
    try {
        // Rollback traces the driver's records of a failure itself.
        if (!db_.Rollback()) kv::trace::Write("db: the transaction was not rolled back\n");
    } catch (const std::exception& e) {
        kv::trace::Write(std::string("db: rolling back failed: ") + e.what() + "\n");
    } catch (...) {
        kv::trace::Write("db: rolling back failed\n");
    }
}

ReadTransaction::ReadTransaction(CDatabase& db) {
    // Stays empty inside a caller's transaction, so the end of this scope cannot roll back the
    // caller's work.
    if (db.GetDialect() == CDatabase::Dialect::PostgreSQL && !db.InTransaction())
        transaction_.emplace(db, CDatabase::TransactionKind::Read);
}

void Transaction::Commit() {
    if (committed_) throw CDBException("committing", {{"25000", 0, "already committed"}});
    if (!db_.CommitTrans()) throw CDBException("committing", db_.LastFailure());
    committed_ = true;
}

}  // namespace kv::db
