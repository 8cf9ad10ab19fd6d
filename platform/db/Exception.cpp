#include "platform/db/Exception.h"

#include <initializer_list>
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

// Lower-case ASCII, for matching the words of a message.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool MentionsAny(const std::string& message, std::initializer_list<const char*> words) {
    const std::string lower = Lower(message);
    for (const char* w : words)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

// The words of psqlODBC, libpq and the server for a session that is gone.
const std::initializer_list<const char*> kLostSessionWords = {
    "connection is down",            // psqlODBC: "The connection is down"
    "server closed the connection",  // libpq
    "could not send",                // psqlODBC "Could not send Query(connection dead)", libpq
    "could not receive data",        // libpq
    "no connection to the server",   // libpq
    "connection dead",               // psqlODBC
    "due to the connection lost",    // psqlODBC, on a connection it has given up
    "terminating connection",        // the server: pg_terminate_backend, a fast shutdown
    "ssl connection has been closed unexpectedly",
    "lost synchronization with server",
};

// The words of the server and of libpq while a failover or a restart is under way.
const std::initializer_list<const char*> kServerSwitchWords = {
    "session is read-only",                  // libpq, target_session_attrs=read-write
    "server is in hot standby mode",         // libpq
    "the database system is shutting down",  // 57P03
    "the database system is starting up",    // 57P03
    "the database system is in recovery mode",
    "the database system is not yet accepting connections",
};

// The words of libpq and the kernel for a session or a connect that timed out.
const std::initializer_list<const char*> kTimeoutWords = {
    "timed out",        // "could not receive data from server: Connection timed out"
    "timeout expired",  // libpq: connect_timeout ran out
};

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
    if (records_.empty()) return Category::Other;
    const Category first = CategoryOf(records_[0].sqlState, records_[0].nativeError);
    if (first == Category::TransactionUnknown) return first;
    // Any record that tells of a lost session (a later one, or one whose SQLSTATE says
    // nothing): that is what the caller must know.
    for (const DiagnosticRecord& r : records_)
        if (TellsOfLostSession(r)) return Category::ConnectionLost;
    return first;
}

bool CDBException::TellsOfLostSession(const DiagnosticRecord& record) {
    if (record.sqlState == "08007") return false;  // the outcome of a commit, not only a loss
    return CategoryOf(record.sqlState, record.nativeError) == Category::ConnectionLost ||
           MentionsAny(record.message, kLostSessionWords) ||
           MentionsAny(record.message, kServerSwitchWords);
}

bool CDBException::TellsOfServerSwitch(const DiagnosticRecord& record) {
    return MentionsAny(record.message, kServerSwitchWords);
}

bool CDBException::TellsOfTimeout(const DiagnosticRecord& record) {
    return MentionsAny(record.message, kTimeoutWords);
}

bool CDBException::TellsOfTimeout() const {
    for (const DiagnosticRecord& r : records_)
        if (TellsOfTimeout(r)) return true;
    return false;
}

CDBException::Category CDBException::CategoryOf(const std::string& state, int nativeError) {
    // 08007 first: the link failed while a commit was in flight.
    if (state == "08007") return Category::TransactionUnknown;
    if (StartsWith(state, "08") || state == "57P01" || state == "57P02" || state == "57P03" ||
        state == "HYT01")
        return Category::ConnectionLost;
    if (StartsWith(state, "23")) return Category::ConstraintViolated;
    if (state == "HY008") return Category::Cancelled;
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
