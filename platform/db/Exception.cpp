#include "platform/db/Exception.h"

#include <utility>

namespace {

std::string Describe(const std::string& context, const std::vector<DiagnosticRecord>& records) {
    std::string text = context;
    for (const auto& r : records) {
        text += "\n[" + r.sqlState + "] (" + std::to_string(r.nativeError) + ") " + r.message;
    }
    return text;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

CDBException::CDBException(std::string context, std::vector<DiagnosticRecord> records)
    : std::runtime_error(Describe(context, records)),
      context_(std::move(context)),
      records_(std::move(records)) {}

CDBException::CDBException(std::string context, std::vector<DiagnosticRecord> records,
                           Category category)
    : CDBException(std::move(context), std::move(records)) {
    forced_ = category;
    hasForced_ = true;
}

CDBException::Category CDBException::GetCategory() const {
    if (hasForced_) return forced_;
    return CategoryOf(SqlState(), records_.empty() ? 0 : records_[0].nativeError);
}

CDBException::Category CDBException::CategoryOf(const std::string& state, int nativeError) {
    // 08007 first: the link failed while a commit was in flight.
    if (state == "08007") return Category::TransactionUnknown;
    if (StartsWith(state, "08") || state == "57P01" || state == "57P02" || state == "57P03" ||
        state == "HYT01")
        return Category::ConnectionLost;
    if (StartsWith(state, "23")) return Category::ConstraintViolated;
    // 57014: PostgreSQL ends a statement that ran past its statement_timeout, which is how
    // psqlODBC implements the query timeout.
    if (state == "40001" || state == "40P01" || state == "55P03" || state == "HYT00" ||
        state == "57014")
        return Category::TransactionConflict;
    // sqliteodbc reports SQLITE_BUSY (5) and SQLITE_LOCKED (6) as HY000 with the SQLite code
    // as the native error.
    if (state == "HY000" && (nativeError == 5 || nativeError == 6))
        return Category::TransactionConflict;
    return Category::Other;
}
