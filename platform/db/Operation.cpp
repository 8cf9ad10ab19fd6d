/*
 * Runs a group of reads in a read transaction, at most twice, and sorts the failures. RunReads
 * asks IsLostSession whether a second attempt makes sense, and passes a final CDBException through
 * AsInterruption when the watched operation was interrupted. The interruption state is kept in the
 * CDatabase, so it is asked for again after each failure.
 */
#include "platform/db/Operation.h"

#include "platform/db/Transaction.h"
#include "platform/text/Trace.h"

namespace kv::db {

bool IsLostSession(const CDBException& error) {
    const auto category = error.GetCategory();
    return category == CDBException::Category::ConnectionLost ||
           category == CDBException::Category::TransactionUnknown;
}

bool IsLostSession(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const CDBException& e) {
        return IsLostSession(e);
    } catch (...) {
        return false;
    }
}

CDBException AsInterruption(const CDatabase& db, const CDBException& error) {
    switch (db.GetInterruption()) {
        case CDatabase::Interruption::Cancelled:
            return CDBException(error.Context(), error.Records(),
                                CDBException::Category::Cancelled);
        case CDatabase::Interruption::NotAnswering:
            return CDBException(error.Context(), error.Records(),
                                CDBException::Category::NotAnswering);
        case CDatabase::Interruption::None:
            break;
    }
    return error;
}

void RunReads(CDatabase& db, const std::function<void()>& body) {
    try {
        db.PrepareForOperation();
        try {
            // Scoped to the inner try, so it is destroyed before the handler runs and the
            // connection is prepared again.
            ReadTransaction read(db);
            body();
            return;
        } catch (const CDBException& e) {
            if (!IsLostSession(e) || db.IsUnreachable() ||
                db.GetInterruption() != CDatabase::Interruption::None)
                throw;
            kv::trace::Write("db: the session was lost before the reads; reading again\n");
        }
        // Outside the inner try: a second lost session reaches the caller instead of starting
        // another attempt.
        db.PrepareForOperation();
        ReadTransaction read(db);
        body();
    } catch (const CDBException& e) {
        if (db.GetInterruption() == CDatabase::Interruption::None) throw;
        throw AsInterruption(db, e);
    }
}

}  // namespace kv::db
