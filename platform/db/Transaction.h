// Transaction: one write transaction on a connection, held by a scope.
//
// The constructor begins it (CDatabase::BeginTrans). Commit() commits it. A transaction that
// is not committed when the guard goes (the scope ended early, an exception left it, or the
// commit failed) is rolled back by the destructor, so no path leaves it open for whoever uses
// the connection next.
//
// Errors: the constructor and Commit() throw CDBException carrying the diagnostic records of
// the failure (CDatabase::LastFailure()): a driver's refusal, a statement of the transaction
// that failed earlier (nothing is committed then), a connection the server has ended. After a
// failed Commit() the transaction is still open and the destructor rolls it back. The
// destructor never throws: a rollback that fails is traced (the server ends an unfinished
// transaction with its connection, and SQLite with its file handle).
// Thread use: that of the connection.
#pragma once

#include <optional>

#include "platform/db/Database.h"

namespace kv::db {

class Transaction {
  public:
    // REQUIRES: db open, not in a transaction (else CDBException 08003 or 25000).
    explicit Transaction(CDatabase& db,
                         CDatabase::TransactionKind kind = CDatabase::TransactionKind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // REQUIRES: not committed yet.
    void Commit();

  private:
    CDatabase& db_;
    bool committed_ = false;
};

}  // namespace kv::db

namespace kv::db {

// ReadTransaction: the reads of one operation under the lock limit and the query timeout. On
// PostgreSQL these live in the transaction (SET LOCAL, Database.h), so the scope runs a read
// transaction and ends it when it goes (it writes nothing: ending it is a rollback); on the
// other dialects the limits hold per connection and the scope does nothing. A connection already
// in a transaction reads in that one.
// Errors: the constructor throws CDBException as Transaction does. The destructor never throws.
class ReadTransaction {
  public:
    explicit ReadTransaction(CDatabase& db);
    ~ReadTransaction() = default;
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    std::optional<Transaction> transaction_;
};

}  // namespace kv::db
