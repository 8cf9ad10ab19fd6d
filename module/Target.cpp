/*
 * Works out from the settings and the ODBC ini files which driver, database and server a
 * connection would reach, and puts into words what an open connection did reach. InspectTarget
 * takes attributes from the connection string through ConnectAttribute, falls back to IniEntry for
 * what a data source supplies, and tells the kind of database from the driver's names.
 * DescribeConnection asks the live driver instead, through Info. Nothing is kept between calls.
 */
#include "module/Target.h"

#include <odbcinst.h>

#include <cctype>

#include "platform/db/Database.h"

namespace kv::module {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

std::string Info(CDatabase& db, SQLUSMALLINT what) {
    char value[256] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetInfo(db.GetHandle(), what, value, sizeof value, &length);
    // SUCCESS_WITH_INFO covers a text cut to the 255 characters that fit, which is still worth
    // showing; a failed call or an empty answer becomes "?".
    return (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && value[0] ? value : "?";
}

const char* DialectName(CDatabase::Dialect dialect) {
    switch (dialect) {
        case CDatabase::Dialect::SqlServer:
            return "SQL Server";
        case CDatabase::Dialect::SQLite:
            return "SQLite";
        case CDatabase::Dialect::PostgreSQL:
            return "PostgreSQL";
        case CDatabase::Dialect::Other:
            break;
    }
    return "other (statements sent as written)";
}

// An entry of odbc.ini or odbcinst.ini, as the driver manager reads it; "" when missing.
std::string IniEntry(const std::string& section, const char* key, const char* file) {
    char value[1024] = {};
    if (SQLGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file) < 0)
        return "";
    return Trimmed(value);
}

}  // namespace

std::optional<std::string> ConnectAttribute(std::string_view connect, std::string_view key) {
    const std::string wanted = Lower(key);
    std::size_t at = 0;
    // Each turn reads one name=value pair and leaves at behind its semicolon. A tail without '='
    // ends the scan, and the attribute then counts as not held.
    while (at < connect.size()) {
        const std::size_t eq = connect.find('=', at);
        if (eq == std::string_view::npos) break;
        const std::string name = Lower(Trimmed(connect.substr(at, eq - at)));
        std::size_t pos = eq + 1;
        std::string value;
        while (pos < connect.size() && connect[pos] == ' ') ++pos;
        if (pos < connect.size() && connect[pos] == '{') {
            // Braced: "}}" is one '}', a lone '}' ends the value.
            for (++pos; pos < connect.size(); ++pos) {
                if (connect[pos] == '}') {
                    // With {a}}b;c};UID=x the doubled brace adds one '}' and the semicolon inside
                    // is kept, so the value is a}b;c and pos stops behind the closing brace.
                    if (pos + 1 < connect.size() && connect[pos + 1] == '}') {
                        value += '}';
                        ++pos;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += connect[pos];
            }
            const std::size_t semi = connect.find(';', pos);
            at = semi == std::string_view::npos ? connect.size() : semi + 1;
        } else {
            const std::size_t semi = connect.find(';', pos);
            const std::size_t end = semi == std::string_view::npos ? connect.size() : semi;
            value = Trimmed(connect.substr(pos, end - pos));
            at = end + 1;
        }
        if (name == wanted) return value;
    }
    return std::nullopt;
}

TargetInfo InspectTarget(const Settings& settings) {
    TargetInfo info;
    if (settings.connect.empty()) {
        info.dataSource = settings.dataSource;
    } else {
        info.dataSource = ConnectAttribute(settings.connect, "DSN").value_or("");
        info.driver = ConnectAttribute(settings.connect, "Driver").value_or("");
        info.database = ConnectAttribute(settings.connect, "Database").value_or("");
        // An empty Servername= still counts as given, so Server is not used then: value_or falls
        // back on nullopt alone.
        info.server = ConnectAttribute(settings.connect, "Servername")
                          .value_or(ConnectAttribute(settings.connect, "Server").value_or(""));
        info.port = ConnectAttribute(settings.connect, "Port").value_or("");
    }
    // A connection string's own attributes win over its data source's, as in the driver.
    if (!info.dataSource.empty() && info.driver.empty()) {
        // Reached only when no driver was named so far: for a string with both DSN and Driver,
        // odbc.ini is not read and dataSourcePassword stays false.
        info.driver = IniEntry(info.dataSource, "Driver", "odbc.ini");
        if (info.database.empty())
            info.database = IniEntry(info.dataSource, "Database", "odbc.ini");
        if (info.server.empty()) info.server = IniEntry(info.dataSource, "Servername", "odbc.ini");
        if (info.port.empty()) info.port = IniEntry(info.dataSource, "Port", "odbc.ini");
        // Only the presence of a password is kept, not its text; a value of blanks alone counts as
        // none, because IniEntry trims it.
        info.dataSourcePassword = !IniEntry(info.dataSource, "Password", "odbc.ini").empty() ||
                                  !IniEntry(info.dataSource, "PWD", "odbc.ini").empty();
    }
    // A driver named in odbcinst.ini is known by its file too ("SQLite3" -> libsqlite3odbc.so).
    std::string driverFile;
    // A slash marks a path to the driver file itself, so there is no odbcinst.ini section to look
    // up.
    if (!info.driver.empty() && info.driver.find('/') == std::string::npos)
        driverFile = IniEntry(info.driver, "Driver", "odbcinst.ini");
    const std::string names = Lower(info.driver + " " + driverFile);
    info.sqlite = names.find("sqlite") != std::string::npos;
    // "PostgreSQL Unicode" matches through postgres, "/usr/lib/psqlodbcw.so" through psql. A
    // driver that matches no pattern leaves both flags false.
    info.postgresql =
        names.find("psql") != std::string::npos || names.find("postgres") != std::string::npos;
    return info;
}

std::string DescribeConnection(CDatabase& db) {
    return "DBMS " + Info(db, SQL_DBMS_NAME) + " " + Info(db, SQL_DBMS_VER) + ", driver " +
           Info(db, SQL_DRIVER_NAME) + " " + Info(db, SQL_DRIVER_VER) + ", dialect " +
           DialectName(db.GetDialect());
}

std::string LoginSent(const Settings& settings) {
    // Without a connection string the UID is sent even when loginSet is false.
    if (!settings.connect.empty() && !settings.loginSet) return "";
    return "UID=" + settings.login;
}

}  // namespace kv::module
