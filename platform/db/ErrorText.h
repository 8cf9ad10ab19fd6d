// Errors as a person reads them: a driver's diagnostic without the names of the driver
// manager and the driver, and the one line that an error box or a message on stderr shows
// of any error. The full texts (the statement, every record) belong on the trace channel.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/db/Exception.h"

namespace kv::db {

// The record's message as a user reads it: its first line, without the leading bracketed
// names ("[unixODBC][Driver Manager]", "[SQLite]",
// "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]"), without the " (N)" with which
// sqliteodbc repeats the native code N, and without trailing blanks or ';'.
std::string DiagnosticText(const DiagnosticRecord& record);

// One line of an error: a CDBException's first record as DiagnosticText ("" when it carries
// none: its context may be a whole statement); any other error the first line of what().
std::string ErrorLine(const std::exception& error);

// Why a database operation failed, as one line a cashier can act on (GBK), for the failures
// that are not the data's: a server that did not answer by the operation's deadline
// ("数据库服务器没有响应，操作已撤销"), an operation the cashier cancelled, another workstation
// holding the rows (a lock wait ended, SQLite busy or locked), a deadlock, a server that answered
// too slowly, the server gone, the database read-only or full, a login without a right the work
// needs (with the driver's line, which names the table or sequence). Empty for every other failure.
std::string CashierReason(const CDBException& error);
// The same for the diagnostic records of a call that reported failure by its result.
std::string CashierReason(const std::vector<DiagnosticRecord>& records);

// What the framework shows when a handler ends by an error (GBK): "数据库操作失败!" for a
// CDBException, "操作失败!" for anything else, then on a second line the CashierReason, or
// else ErrorLine cut to kErrorLineBytes.
inline constexpr std::size_t kErrorLineBytes = 200;
std::string ErrorBoxText(const std::exception& error);

}  // namespace kv::db
