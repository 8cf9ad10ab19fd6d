// The configuration files of unixODBC as the driver manager itself finds them, the files that
// `odbcinst -j` prints: read through libodbcinst, so that ODBCINI, ODBCSYSINI and ODBCINSTINI
// count as they do for a connection, and the user's file lies in the login's home folder (the
// password database's), whatever HOME says. For advice that names the files that count.
#pragma once

#include <string>

namespace kv::module {

struct OdbcFiles {
    std::string userDataSources;    // $ODBCINI, otherwise <the login's home>/.odbc.ini
    bool userFromOdbcIni = false;   // ODBCINI named it
    std::string systemDataSources;  // <$ODBCSYSINI or /etc>/odbc.ini
    std::string drivers;            // <$ODBCSYSINI or /etc>/<$ODBCINSTINI or odbcinst.ini>
};

// Never throws; a path the library does not give is "".
OdbcFiles FindOdbcFiles();

// The file of `files` that defines the data source (a section of that name, any case), the
// user's file first as the driver manager reads them; "" when neither does. Reads only files
// that exist (libodbcinst would make a missing one).
std::string DataSourceFile(const OdbcFiles& files, const std::string& dataSource);

// Whether a driver of that name (any case) is installed: a section of odbcinst.ini, the
// system's or the user's, as `odbcinst -q -d` lists them.
bool DriverInstalled(const std::string& driver);

}  // namespace kv::module
