// The options the layer adds to a connection string for the driver it reaches, so that the
// limits of platform/db/Limits.h hold on every connection:
//   psqlODBC    pqopt gets the network options (keepalives, TCP user timeout), replacing the
//               same libpq keywords and keeping every other one, whether the connection string
//               or the data source (odbc.ini) gave pqopt, and libpq's connect_timeout (per
//               server) unless pqopt sets one. Several servers (Servername=h1,h2, libpq tries
//               them in turn) add target_session_attrs=read-write unless pqopt sets it. A Port
//               list (Port=p1,p2) of the connection string moves into pqopt as port=p1,p2, since
//               the driver keeps only 9 characters of Port; a data source's list longer than
//               that is refused (CDBException HY024 saying what to write instead). A connection
//               string naming the driver also gets Protocol=7.4-1 unless it sets Protocol (no
//               SAVEPOINT around every statement of a transaction: CommitTrans refuses a
//               transaction in which a statement failed, so the statement-level rollback buys
//               nothing). Every connection gets CommLog=0 and Debug=0 unless the connection
//               string or the data source sets them (the driver's entry in odbcinst.ini does not
//               count: Debian's sets CommLog=1, a log file in the temporary folder for every
//               connection);
//   sqliteodbc  Timeout (the busy timeout, ms) at most half the lock wait, since the driver
//               waits about twice its value.
// The driver is the connection string's Driver, or the Driver of its data source in odbc.ini,
// a driver name resolved through odbcinst.ini; one whose library is not recognised gets
// nothing.
#pragma once

#include <string>
#include <vector>

namespace kv::db {

// One attribute of an ODBC connection string, as written: the key without surrounding
// blanks, the value with its braces.
struct ConnectAttribute {
    std::string key, value;
};
std::vector<ConnectAttribute> ParseConnectString(const std::string& connect);
// "key=value;" for each attribute.
std::string JoinConnectString(const std::vector<ConnectAttribute>& attributes);

enum class DriverKind { PsqlOdbc, SqliteOdbc, Other };
// The driver the attributes reach (see above).
DriverKind DriverOf(const std::vector<ConnectAttribute>& attributes);

// Throws CDBException for a Port list the driver would cut (above).
std::string WithDriverOptions(const std::string& connect);

// The servers a psqlODBC connection (string, or its data source) names, as libpq is given
// them: the hosts of Servername (or Server), a list, unless pqopt's hostaddr or host names
// them; the ports of pqopt's port, else of Port (one for every host, or one per host). No hosts
// for another driver, or when none is named (libpq's default then: its Unix-domain socket).
struct NamedServers {
    bool psqlOdbc = false;
    std::vector<std::string> hosts, ports;
};
NamedServers ServersOf(const std::string& connect);

// unixODBC's Threading level for the connection's driver, as the driver manager reads it:
// the entry of the driver's section in odbcinst.ini (when the driver is named, not a library
// path), else of its [ODBC] section; 0 when neither sets one. At 3 the driver manager holds
// SQLCancel until the call it is to cancel has returned.
int ThreadingLevel(const std::string& connect);

}  // namespace kv::db
