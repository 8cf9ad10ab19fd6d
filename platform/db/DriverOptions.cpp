#include "platform/db/DriverOptions.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/db/Exception.h"
#include "platform/db/Limits.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Secret.h"

namespace kv::db {

namespace {

using kv::text::Trim;

// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A value without its braces ("{a}}b}" -> "a}b").
std::string Unbraced(const std::string& value) {
    if (value.size() < 2 || value.front() != '{' || value.back() != '}') return value;
    std::string out;
    // Stops before the closing brace. Of a doubled brace the first is copied and the second
    // skipped.
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        if (value[i] == '}' && value[i + 1] == '}') ++i;
    }
    return out;
}

// The reverse of Unbraced. Within braces a value may hold semicolons, and a closing brace in it is
// doubled so that it does not end the value.
std::string Braced(const std::string& value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

// Keys compare without regard to case, as the driver manager and the drivers read them.
ConnectAttribute* Find(std::vector<ConnectAttribute>& attributes, const char* key) {
    // The first of several equal keys wins. The pointer goes into the vector, so it must not be
    // used after an attribute is added.
    for (ConnectAttribute& a : attributes)
        if (Lower(a.key) == Lower(key)) return &a;
    return nullptr;
}

// The cast selects the overload above, which changes nothing, so the list stays as it was.
const ConnectAttribute* Find(const std::vector<ConnectAttribute>& attributes, const char* key) {
    return Find(const_cast<std::vector<ConnectAttribute>&>(attributes), key);
}

// An entry of odbc.ini (the user's, $ODBCINI or the system's, as the driver manager reads them)
// or odbcinst.ini; empty when there is none.
std::string ProfileEntry(const std::string& section, const char* key, const char* file) {
    char buf[1024] = {};
    // A missing entry, an empty one and a failed call all come back as an empty string.
    const int n = SQLGetPrivateProfileString(section.c_str(), key, "", buf, sizeof buf, file);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// An attribute of the connection string, or of its data source.
std::string Setting(const std::vector<ConnectAttribute>& attributes, const char* key) {
    // The connection string wins over the data source, even with an empty value. Once it names a
    // driver, the data source is not consulted at all.
    if (const ConnectAttribute* a = Find(attributes, key)) return Unbraced(a->value);
    if (Find(attributes, "driver")) return "";
    const ConnectAttribute* dsn = Find(attributes, "dsn");
    return dsn ? ProfileEntry(Unbraced(dsn->value), key, "odbc.ini") : std::string();
}

// One "key = value" option of a libpq connection string, as written.
struct LibpqOption {
    std::string key, text;
};

// The options of a libpq connection string (psqlODBC's pqopt); a value may be quoted, with
// backslash escapes.
std::vector<LibpqOption> ParseLibpqOptions(const std::string& given) {
    std::vector<LibpqOption> out;
    for (std::size_t i = 0; i < given.size();) {
        while (i < given.size() && std::isspace(static_cast<unsigned char>(given[i]))) ++i;
        if (i >= given.size()) break;
        std::size_t end = i;
        while (end < given.size() && given[end] != '=' &&
               !std::isspace(static_cast<unsigned char>(given[end])))
            ++end;
        const std::string key = given.substr(i, end - i);
        while (end < given.size() && std::isspace(static_cast<unsigned char>(given[end]))) ++end;
        if (end < given.size() && given[end] == '=') {
            ++end;
            while (end < given.size() && std::isspace(static_cast<unsigned char>(given[end])))
                ++end;
            const bool quoted = end < given.size() && given[end] == '\'';
            if (quoted) ++end;
            while (end < given.size() &&
                   (quoted ? given[end] != '\''
                           : !std::isspace(static_cast<unsigned char>(given[end])))) {
                if (given[end] == '\\') ++end;
                ++end;
            }
            if (quoted && end < given.size()) ++end;
        }
        end = std::min(end, given.size());
        out.push_back({key, given.substr(i, end - i)});
        i = end;
    }
    return out;
}

bool HasOption(const std::vector<LibpqOption>& options, const std::string& key) {
    for (const LibpqOption& o : options)
        if (o.key == key) return true;
    return false;
}

// libpq options given before, with `ours` ("key=value" each) replacing the same keywords and
// `defaults` added where the given ones lack the keyword; the others kept in their order.
std::string MergedLibpqOptions(const std::string& given, const std::vector<std::string>& ours,
                               const std::vector<std::string>& defaults) {
    const std::vector<LibpqOption> options = ParseLibpqOptions(given);
    const auto keyOf = [](const std::string& option) { return option.substr(0, option.find('=')); };
    std::string out;
    for (const LibpqOption& o : options) {
        bool replaced = false;
        for (const std::string& mine : ours) replaced = replaced || keyOf(mine) == o.key;
        if (!replaced) out += o.text + " ";
    }
    for (const std::string& d : defaults)
        if (!HasOption(options, keyOf(d))) out += d + " ";
    for (const std::string& mine : ours) out += mine + " ";
    if (!out.empty()) out.pop_back();
    return out;
}

// "keepalives=1 keepalives_idle=15 ..." as separate options.
std::vector<std::string> Split(const std::string& options) {
    std::vector<std::string> out;
    for (const LibpqOption& o : ParseLibpqOptions(options)) out.push_back(o.text);
    return out;
}

std::size_t CountListed(const std::string& list) {
    if (Trim(list).empty()) return 0;
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
}

// psqlODBC keeps Port in a field of 10 bytes: a longer value is cut.
constexpr std::size_t kPsqlOdbcPortBytes = 9;

// psqlODBC's logs, each a file in the temporary folder, readable by all, for every connection:
// Debian registers the driver with CommLog=1. Off unless the connection string or its data
// source sets them (as the long key or psqlODBC's short one).
void NoDriverLogs(std::vector<ConnectAttribute>& attributes) {
    const struct { const char *key, *shortKey; } kLogs[] = {{"CommLog", "B3"}, {"Debug", "B2"}};
    for (const auto& log : kLogs)
        if (Setting(attributes, log.key).empty() && Setting(attributes, log.shortKey).empty())
            attributes.push_back({log.key, "0"});
}

// An existing attribute keeps its place and the spelling of its key. The value is stored as given,
// so the caller must brace it where needed.
void Set(std::vector<ConnectAttribute>& attributes, const char* key, const std::string& value) {
    if (ConnectAttribute* a = Find(attributes, key))
        a->value = value;
    else
        attributes.push_back({key, value});
}

// The value of one libpq option as written ("port=5432,5433" -> "5432,5433"; quotes and
// backslash escapes undone).
std::string LibpqValue(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return "";
    std::size_t i = eq + 1;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const bool quoted = i < text.size() && text[i] == '\'';
    if (quoted) ++i;
    std::string out;
    for (; i < text.size(); ++i) {
        if (quoted && text[i] == '\'') break;
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> out;
    if (Trim(list).empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        out.push_back(Trim(list.substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

std::vector<ConnectAttribute> ParseConnectString(const std::string& connect) {
    std::vector<ConnectAttribute> out;
    std::size_t i = 0;
    while (i < connect.size()) {
        if (connect[i] == ';' || connect[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t eq = connect.find('=', i);
        if (eq == std::string::npos) {
            out.push_back({kv::text::Trim(connect.substr(i)), ""});
            break;
        }
        const std::size_t v = eq + 1, end = kv::text::ConnectValueEnd(connect, v);
        out.push_back({kv::text::Trim(connect.substr(i, eq - i)), connect.substr(v, end - v)});
        i = end;
    }
    return out;
}

std::string JoinConnectString(const std::vector<ConnectAttribute>& attributes) {
    std::string out;
    for (const ConnectAttribute& a : attributes) out += a.key + "=" + a.value + ";";
    return out;
}

DriverKind DriverOf(const std::vector<ConnectAttribute>& attributes) {
    std::string driver = Setting(attributes, "driver");
    // A driver name ("PostgreSQL ANSI") stands for the library odbcinst.ini gives it.
    if (!driver.empty() && driver.find('/') == std::string::npos) {
        // A name that odbcinst.ini does not know is matched below as it stands; a value with a
        // slash is already a path.
        const std::string library = ProfileEntry(driver, "Driver", "odbcinst.ini");
        if (!library.empty()) driver = library;
    }
    driver = Lower(driver);
    if (driver.find("psqlodbc") != std::string::npos) return DriverKind::PsqlOdbc;
    if (driver.find("sqlite3odbc") != std::string::npos) return DriverKind::SqliteOdbc;
    return DriverKind::Other;
}

std::string WithDriverOptions(const std::string& connect) {
    std::vector<ConnectAttribute> attributes = ParseConnectString(connect);
    switch (DriverOf(attributes)) {
        case DriverKind::PsqlOdbc: {
            if (Find(attributes, "driver") && !Find(attributes, "protocol"))
                attributes.push_back({"Protocol", "7.4-1"});
            std::vector<std::string> ours = Split(NetworkOptions());
            std::vector<std::string> defaults = {
                kv::text::Format("connect_timeout=%d", ConnectTimeoutSeconds())};
            std::string servers = Setting(attributes, "servername");
            if (servers.empty()) servers = Setting(attributes, "server");
            // Several servers (Servername=h1,h2): libpq tries them in turn, and the module writes,
            // so only a server that takes writes will do (never a standby, nor an old primary
            // that came back read-only).
            if (CountListed(servers) > 1) defaults.push_back("target_session_attrs=read-write");
            const std::string port = Setting(attributes, "port");
            if (port.find(',') != std::string::npos) {
                ConnectAttribute* given = Find(attributes, "port");
                if (given) {
                    // The list moves to pqopt, where libpq reads it whole; the driver's own Port
                    // field would cut it.
                    const ConnectAttribute* dsn = Find(attributes, "dsn");
                    const std::string dsnPort =
                        dsn && !Find(attributes, "driver")
                            ? ProfileEntry(Unbraced(dsn->value), "Port", "odbc.ini")
                            : std::string();
                    if (!dsnPort.empty())
                        throw CDBException(
                            "connecting",
                            {{"HY024", 0,
                              "the connection string's Port lists several ports (" + port +
                                  ") and its data source names a Port of its own; give the "
                                  "ports in pqopt as port=" +
                                  port + " and leave Port out of both"}});
                    attributes.erase(attributes.begin() + (given - attributes.data()));
                    ours.push_back("port=" + port);
                } else if (port.size() > kPsqlOdbcPortBytes) {
                    throw CDBException(
                        "connecting",
                        {{"HY024", 0,
                          "Port of the data source lists several ports (" + port +
                              ") in more than 9 characters, which psqlODBC cuts; give them in "
                              "pqopt as port=" +
                              port + " and leave Port out"}});
                }
            }
            Set(attributes, "pqopt",
                Braced(MergedLibpqOptions(Setting(attributes, "pqopt"), ours, defaults)));
            NoDriverLogs(attributes);
            break;
        }
        case DriverKind::SqliteOdbc: {
            const int most = std::max(1, LockWaitMs() / 2);
            const int given = std::atoi(Setting(attributes, "timeout").c_str());
            if (given <= 0 || given > most) Set(attributes, "Timeout", std::to_string(most));
            break;
        }
        case DriverKind::Other:
            return connect;
    }
    return JoinConnectString(attributes);
}

NamedServers ServersOf(const std::string& connect) {
    NamedServers out;
    const std::vector<ConnectAttribute> attributes = ParseConnectString(connect);
    if (DriverOf(attributes) != DriverKind::PsqlOdbc) return out;
    out.psqlOdbc = true;
    std::string hosts = Setting(attributes, "servername");
    if (hosts.empty()) hosts = Setting(attributes, "server");
    std::string ports = Setting(attributes, "port");
    std::string hostaddr, host;
    for (const LibpqOption& o : ParseLibpqOptions(Setting(attributes, "pqopt"))) {
        if (o.key == "port") ports = LibpqValue(o.text);
        if (o.key == "host") host = LibpqValue(o.text);
        if (o.key == "hostaddr") hostaddr = LibpqValue(o.text);
    }
    // libpq connects to hostaddr when given, else to host; pqopt's win over the driver's.
    if (!host.empty()) hosts = host;
    if (!hostaddr.empty()) hosts = hostaddr;
    out.hosts = SplitList(hosts);
    out.ports = SplitList(ports);
    return out;
}

int ThreadingLevel(const std::string& connect) {
    const std::vector<ConnectAttribute> attributes = ParseConnectString(connect);
    const std::string driver = Setting(attributes, "driver");
    std::string level;
    if (!driver.empty() && driver.find('/') == std::string::npos)
        level = ProfileEntry(driver, "Threading", "odbcinst.ini");
    if (level.empty()) level = ProfileEntry("ODBC", "Threading", "odbcinst.ini");
    return std::atoi(level.c_str());
}

}  // namespace kv::db
