// CDBException: the one exception type for database failures. It carries every diagnostic
// record the driver returned for the failing call and what the layer was doing.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct DiagnosticRecord {
    std::string sqlState;  // five characters, such as "23505"
    int nativeError = 0;
    std::string message;  // the driver's text, as the driver gave it
};

class CDBException : public std::runtime_error {
  public:
    // What the failure means to a caller, from the SQLSTATE of the first record.
    enum class Category {
        ConnectionLost,       // 08xxx, 57P01..57P03, or a driver's words for a lost session:
                              // the connection is gone
        ConstraintViolated,   // 23xxx
        TransactionConflict,  // 40001, 40P01, lock and query timeouts, SQLITE_BUSY: retrying may
                              // work
        TransactionUnknown,   // 08007 and a failed commit: the outcome is not known
        Cancelled,            // HY008: the operation was cancelled (the cashier's Cancel)
        NotAnswering,         // the server did not answer by the operation's deadline: given
                              // up from the client side (never from an SQLSTATE)
        Other,
    };

    CDBException(std::string context, std::vector<DiagnosticRecord> records);
    // With a category the layer knows better than the SQLSTATE does (a connection the driver
    // reports dead after a failure it labelled HY000, a commit whose outcome is unknown).
    CDBException(std::string context, std::vector<DiagnosticRecord> records, Category category);

    const std::string& Context() const { return context_; }
    const std::vector<DiagnosticRecord>& Records() const { return records_; }
    std::string SqlState() const { return records_.empty() ? std::string() : records_[0].sqlState; }
    Category GetCategory() const;
    // The category one SQLSTATE (and native code, for SQLite's busy and locked) stands for.
    static Category CategoryOf(const std::string& sqlState, int nativeError);
    // Whether one record tells of a lost session, by its SQLSTATE (class 08 but 08007, 57P01,
    // 57P02, 57P03) or by the words of the driver or of libpq, whatever the SQLSTATE and the
    // native code: psqlODBC reports a session the server ended as HY000 or 08S01 with texts such
    // as "The connection is down", "server closed the connection unexpectedly" or "Could not
    // send Query(connection dead)", and only after a statement failed.
    static bool TellsOfLostSession(const DiagnosticRecord& record);
    // Whether one record tells that the servers are switching: the server is shutting down or
    // starting up, or every server reached is a read-only standby ("session is read-only").
    static bool TellsOfServerSwitch(const DiagnosticRecord& record);
    // Whether a record tells that the session timed out rather than being ended by the server:
    // the TCP user timeout or the keepalives gave up on a silent network ("Connection timed
    // out"), or a connect ran out of its connect_timeout ("timeout expired").
    static bool TellsOfTimeout(const DiagnosticRecord& record);
    // Whether any record does.
    bool TellsOfTimeout() const;

  private:
    std::string context_;
    std::vector<DiagnosticRecord> records_;
    Category forced_ = Category::Other;
    bool hasForced_ = false;
};
