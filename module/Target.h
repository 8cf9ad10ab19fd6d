// What the connection settings point at, read before connecting: the driver and the database
// of a connection string, or of a data source in odbc.ini (through the driver manager's own
// reading of its files, so ODBCINI and the system file count as they do for the connection).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "module/Settings.h"

class CDatabase;

namespace kv::module {

struct TargetInfo {
    std::string dataSource;  // the data source named (the setting, or DSN= of the string)
    std::string driver;      // its Driver: a name of odbcinst.ini or a file; "" when unknown
    std::string database;    // its Database; "" when it names none
    bool sqlite = false;     // the driver (its name or its file) is SQLite's
    bool postgresql = false;
    // The server the driver is to reach: psqlODBC's Servername (a connection string's Server
    // too) and Port; "" when not given.
    std::string server, port;
    // The data source gives a password of its own (Password or PWD in odbc.ini).
    bool dataSourcePassword = false;
};

TargetInfo InspectTarget(const Settings& settings);

// The value of attribute `key` (any case) of an ODBC connection string, without the braces
// that quote it; nullopt when the string does not hold it. The first occurrence counts.
std::optional<std::string> ConnectAttribute(std::string_view connect, std::string_view key);

// The login the module sends with the connection: "UID=SA" (the data source's own Username
// does not count then), or "" when a connection string is used without a login setting.
std::string LoginSent(const Settings& settings);

// What an open connection reached, for the trace: "DBMS PostgreSQL 15.10, driver
// psqlodbca.so 16.00.0000, dialect PostgreSQL" (the driver's SQLGetInfo answers; a value it
// does not give is "?"). REQUIRES: db is open.
std::string DescribeConnection(CDatabase& db);

}  // namespace kv::module
