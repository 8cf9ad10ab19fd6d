#include "combine/OperationTransaction.h"

#include <exception>
#include <optional>

#include "platform/db/Transaction.h"

namespace kv::merge {

namespace {

bool OutcomeUnknown(const CDBException& error) {
    return error.GetCategory() == CDBException::Category::ConnectionLost ||
           error.GetCategory() == CDBException::Category::TransactionUnknown;
}

}  // namespace

Result RunInTransaction(CDatabase& db, TransactionWork& work) {
    Result result;
    std::optional<CDBException> lost;  // the commit's error, when its outcome is not known
    try {
        try {
            db.ReopenIfLost();
        } catch (const CDBException& e) {
            return work.DatabaseFault(TransactionStage::Reopen, e);
        }
        std::optional<kv::db::Transaction> transaction;
        try {
            transaction.emplace(db);
        } catch (const CDBException& e) {
            return work.DatabaseFault(TransactionStage::Begin, e);
        }
        result = work.Steps();
        if (result) {
            try {
                transaction->Commit();
            } catch (const CDBException& e) {
                if (OutcomeUnknown(e))
                    lost = e;
                else
                    result = work.DatabaseFault(TransactionStage::Commit, e);
            }
        }
    } catch (const CDBException& e) {
        result = work.DatabaseFault(TransactionStage::Steps, e);
    } catch (const std::exception& e) {
        result = work.Unexpected(e.what());
    } catch (...) {
        result = work.Unexpected(nullptr);
    }
    // The transaction is gone with its connection: whether the commit took effect is read on
    // the connection opened again.
    if (lost) return work.CheckLostCommit(*lost);
    return result;
}

}  // namespace kv::merge
