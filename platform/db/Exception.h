// CDBException: the one exception type for database failures. It carries every diagnostic
// record the driver returned for the failing call and what the layer was doing.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct DiagnosticRecord {
    std::string sqlState;  // five characters, such as "23505"
    int nativeError = 0;
    std::string message;   // the driver's text, as the driver gave it
};

class CDBException : public std::runtime_error {
public:
    // What the failure means to a caller, from the SQLSTATE of the first record.
    enum class Category {
        ConnectionLost,        // 08xxx, 57P01..57P03: the connection is gone
        ConstraintViolated,    // 23xxx
        TransactionConflict,   // 40001, 40P01, lock timeouts, SQLITE_BUSY: retrying may work
        TransactionUnknown,    // 08007 and a failed commit: the outcome is not known
        Other,
    };

    CDBException(std::string context, std::vector<DiagnosticRecord> records);

    const std::string& Context() const { return context_; }
    const std::vector<DiagnosticRecord>& Records() const { return records_; }
    std::string SqlState() const { return records_.empty() ? std::string() : records_[0].sqlState; }
    Category GetCategory() const;

private:
    std::string context_;
    std::vector<DiagnosticRecord> records_;
};
