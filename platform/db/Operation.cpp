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

void RunReads(CDatabase& db, const std::function<void()>& body) {
    db.PrepareForOperation();
    try {
        ReadTransaction read(db);
        body();
        return;
    } catch (const CDBException& e) {
        if (!IsLostSession(e)) throw;
        kv::trace::Write("db: the session was lost before the reads; reading again\n");
    }
    db.PrepareForOperation();
    ReadTransaction read(db);
    body();
}

}  // namespace kv::db
