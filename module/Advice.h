// What the user is told when a call cannot start: the integrator gets the cause and what to
// do on stderr (ASCII, naming the files, variables and settings that count), the cashier gets
// what happened in Chinese and whom to call, in the failure box.
#pragma once

#include <initializer_list>
#include <string>

#include "module/Settings.h"
#include "module/Target.h"
#include "platform/db/Exception.h"

namespace kv::module {

// Whether a diagnostic record of `error` has one of the SQLSTATEs, or its message holds `text`.
bool HasState(const CDBException& error, std::initializer_list<const char*> states);
bool Mentions(const CDBException& error, const char* text);

// What went wrong, as the cashier's box says it.
enum class Trouble {
    Settings,           // the settings were refused
    NoDataSource,       // the data source is defined nowhere
    NoDriver,           // the driver the settings name is not installed
    LoginRefused,       // the server refused the login or its password
    NoServer,           // no server answered where the settings point
    NoFreeConnection,   // the pooler (or the server) had no connection to give
    NoConnection,       // any other failure to connect
    NoDatabaseFile,     // the SQLite database file does not exist
    EmptyDatabaseFile,  // the SQLite database file is empty
    NoHotelTables,      // the database holds no hotel tables
    HotelTablesUnreadable,
};

// The cashier's box (GBK): what happened, then on a second line to call the hotel's IT. No
// variable, setting or file is named: the cashier cannot act on them.
std::string CashierBox(Trouble trouble);

// The settings file the user edits: the one read, or where one would be read ("" when there
// is no place for one).
std::string SettingsFileName(const Settings& settings);
// "in the settings file F" (or "in the settings file"), for advice naming one of its keys.
std::string InSettingsFile(const Settings& settings);
// Where the user changes the settings: "KOLVISAR_DSN, KOLVISAR_CONNECT, KOLVISAR_UID,
// KOLVISAR_PWD or the settings file F".
std::string WhereSettingsAre(const Settings& settings);

// The advice for a connection that failed with `error`, for the failures that a new
// installation meets: a data source that is not defined, a driver that is not installed, a
// password or login that the server refused, a server that does not answer, a pool (or server)
// with no connection to give. `lines` are one or
// more lines ('\n' between them) naming the cause as the settings, odbc.ini and odbcinst.ini
// give it; empty for other failures (trouble NoConnection).
struct Advice {
    Trouble trouble = Trouble::NoConnection;
    std::string lines;
};
Advice AdviseOnConnect(const CDBException& error, const Settings& settings,
                       const TargetInfo& target);

}  // namespace kv::module
