// The reads of one operation (a load, a list, the preview's figures) on a server that may have
// ended the session, restarted or failed over since the connection was last used: a lost session
// is found before it costs a failure, and a read that fails as lost is tried once more on the
// connection opened again, so the first read after a restart succeeds.
#pragma once

#include <exception>
#include <functional>

#include "platform/db/Database.h"

namespace kv::db {

// Runs `body`, the reads of one operation on db: first CDatabase::PrepareForOperation, then
// body inside a ReadTransaction (the lock limit and the query timeout, Transaction.h). When body
// fails as a lost session (CDBException::ConnectionLost), the connection is opened again and
// body runs once more: reads write nothing, so trying again is safe; body must start its results
// afresh each time. Not so when the server is unreachable (CDatabase::IsUnreachable: the session
// timed out, or the operation was given up as not answering) or the watched operation was
// interrupted: trying again would only wait as long again. Errors: what body throws otherwise,
// the second failure, or the failure to open the connection again (CDBException); a failure of
// an interrupted operation as AsInterruption makes it.
// REQUIRES: db open or opened before (Reopen works), not in a transaction of the caller's.
void RunReads(CDatabase& db, const std::function<void()>& body);

// A failure of an operation that its watcher interrupted (CDatabase::GetInterruption), as the
// interruption: the same context and records with Category::Cancelled or ::NotAnswering (the
// statement the watcher ended fails as a lost session, or as cancelled by the server's words).
// Any other failure as it is.
CDBException AsInterruption(const CDatabase& db, const CDBException& error);

// Whether a failure is one of a lost session (ConnectionLost, or a commit whose outcome is not
// known); for an exception_ptr, whether it holds such a CDBException.
bool IsLostSession(const CDBException& error);
bool IsLostSession(const std::exception_ptr& error);

}  // namespace kv::db
