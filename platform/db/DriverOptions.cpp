#include "platform/db/DriverOptions.h"

#include <odbcinst.h>

#include <cctype>
#include <cstdlib>

#include "platform/db/Limits.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Secret.h"

namespace kv::db {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A value without its braces ("{a}}b}" -> "a}b").
std::string Unbraced(const std::string& value) {
    if (value.size() < 2 || value.front() != '{' || value.back() != '}') return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        if (value[i] == '}' && value[i + 1] == '}') ++i;
    }
    return out;
}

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
    for (ConnectAttribute& a : attributes)
        if (Lower(a.key) == Lower(key)) return &a;
    return nullptr;
}

const ConnectAttribute* Find(const std::vector<ConnectAttribute>& attributes, const char* key) {
    return Find(const_cast<std::vector<ConnectAttribute>&>(attributes), key);
}

// An entry of odbc.ini (the user's, $ODBCINI or the system's, as the driver manager reads them)
// or odbcinst.ini; empty when there is none.
std::string ProfileEntry(const std::string& section, const char* key, const char* file) {
    char buf[1024] = {};
    const int n = SQLGetPrivateProfileString(section.c_str(), key, "", buf, sizeof buf, file);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// An attribute of the connection string, or of its data source.
std::string Setting(const std::vector<ConnectAttribute>& attributes, const char* key) {
    if (const ConnectAttribute* a = Find(attributes, key)) return Unbraced(a->value);
    if (Find(attributes, "driver")) return "";
    const ConnectAttribute* dsn = Find(attributes, "dsn");
    return dsn ? ProfileEntry(Unbraced(dsn->value), key, "odbc.ini") : std::string();
}

// "keepalives=1 keepalives_idle=15 ..." over libpq options given before: the given keywords
// that the network options set are replaced, the others kept in their order.
std::string MergedLibpqOptions(const std::string& given) {
    const std::string ours = NetworkOptions();
    std::vector<std::string> ourKeys;
    for (std::size_t at = 0; at < ours.size();) {
        const std::size_t eq = ours.find('=', at);
        ourKeys.push_back(ours.substr(at, eq - at));
        const std::size_t blank = ours.find(' ', eq);
        at = blank == std::string::npos ? ours.size() : blank + 1;
    }
    std::string kept;
    for (std::size_t i = 0; i < given.size();) {
        while (i < given.size() && std::isspace(static_cast<unsigned char>(given[i]))) ++i;
        if (i >= given.size()) break;
        // One "key = value" option; a value may be quoted, with backslash escapes.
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
        bool replaced = false;
        for (const std::string& k : ourKeys) replaced = replaced || k == key;
        if (!replaced) kept += given.substr(i, end - i) + " ";
        i = end;
    }
    return kept + ours;
}

// psqlODBC's logs, each a file in the temporary folder, readable by all, for every connection:
// Debian registers the driver with CommLog=1. Off unless the connection string or its data
// source sets them (as the long key or psqlODBC's short one).
void NoDriverLogs(std::vector<ConnectAttribute>& attributes) {
    const struct { const char *key, *shortKey; } kLogs[] = {{"CommLog", "B3"}, {"Debug", "B2"}};
    for (const auto& log : kLogs)
        if (Setting(attributes, log.key).empty() && Setting(attributes, log.shortKey).empty())
            attributes.push_back({log.key, "0"});
}

void Set(std::vector<ConnectAttribute>& attributes, const char* key, const std::string& value) {
    if (ConnectAttribute* a = Find(attributes, key))
        a->value = value;
    else
        attributes.push_back({key, value});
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
        case DriverKind::PsqlOdbc:
            if (Find(attributes, "driver") && !Find(attributes, "protocol"))
                attributes.push_back({"Protocol", "7.4-1"});
            Set(attributes, "pqopt", Braced(MergedLibpqOptions(Setting(attributes, "pqopt"))));
            NoDriverLogs(attributes);
            break;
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

}  // namespace kv::db
