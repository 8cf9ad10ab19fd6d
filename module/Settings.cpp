#include "module/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text/Cut.h"
#include "platform/text/Trace.h"

namespace kv::module {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// 1/0 and their spellings, read as the trace channel reads its variable; false when the text
// is none of them.
bool ParseSwitch(std::string_view text, bool& on) {
    std::string v = Lower(text);
    if (v == "1" || v == "yes" || v == "true" || v == "on") return on = true, true;
    if (kv::trace::IsOffWord(v)) return on = false, true;
    return false;
}

// The whole file through one descriptor, so that the mode checked is the mode of the file read.
std::string ReadWhole(const std::string& path, mode_t& mode) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SettingsError("cannot read settings file " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw SettingsError("settings file " + path + " is not a regular file");
    }
    mode = st.st_mode;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            close(fd);
            throw SettingsError("cannot read settings file " + path + ": " + std::strerror(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

SettingsFileLocation FindSettingsFile() {
    if (std::string explicitPath = Env("KOLVISAR_SETTINGS"); !explicitPath.empty())
        return {explicitPath, true};
    if (std::string xdg = Env("XDG_CONFIG_HOME"); !xdg.empty())
        return {xdg + "/kolvisar/kolvisar.conf", false};
    if (std::string home = HomeFolder(); !home.empty())
        return {home + "/.config/kolvisar/kolvisar.conf", false};
    return {"", false};
}

void ReadSettingsFile(const std::string& path, Settings& settings) {
    mode_t mode = 0;
    const std::string text = ReadWhole(path, mode);
    Settings read = settings;
    std::size_t lineNo = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = kv::text::Trim(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        // Messages name the line, never its text: it may hold the password.
        const std::string where = "settings file " + path + " line " + std::to_string(lineNo);
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) throw SettingsError(where + ": expected key = value");
        std::string key = Lower(kv::text::Trim(std::string_view(line).substr(0, eq)));
        std::string value = kv::text::Trim(std::string_view(line).substr(eq + 1));
        if (key == "dsn") {
            read.dataSource = value;
        } else if (key == "connect") {
            read.connect = value;
            read.connectFrom = "\"connect =\" in the settings file " + path;
        } else if (key == "uid") {
            read.login = value;
            read.loginSet = true;
        } else if (key == "pwd") {
            read.password = value;
            read.passwordSet = true;
            read.passwordFrom = "as \"pwd =\" in the settings file " + path;
        } else if (key == "trace") {
            if (!ParseSwitch(value, read.trace))
                throw SettingsError(where + ": trace takes 1 or 0 (yes/no, true/false, on/off)");
        } else if (key == "pooled") {
            const std::string mode = Lower(value);
            if (mode == "transaction")
                read.pooled = Settings::Pooled::Transaction;
            else if (mode == "session")
                read.pooled = Settings::Pooled::Session;
            else if (mode == "no" || mode == "0" || mode == "off" || mode == "false")
                read.pooled = Settings::Pooled::No;
            else
                throw SettingsError(where + ": pooled takes transaction, session or no");
        } else if (key == "deadline") {
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds <= 0)
                throw SettingsError(where + ": deadline takes a number of seconds above 0");
            read.deadlineSeconds = static_cast<int>(std::min(seconds, 90L));
        } else {
            throw SettingsError(where + ": unknown key '" + key +
                                "' (known: dsn, uid, pwd, connect, trace, pooled, deadline)");
        }
    }
    // A password attribute inside the connection string counts as a password too.
    const bool holdsPassword =
        read.passwordSet || kv::trace::RedactConnectString(read.connect) != read.connect;
    if (holdsPassword && (mode & (S_IRWXG | S_IRWXO)) != 0)
        throw SettingsError("settings file " + path +
                            " holds a password but group or other users can access it; "
                            "restrict it with: chmod 600 " +
                            path);
    read.file = path;
    settings = read;
}

void ApplyEnvironment(Settings& settings) {
    std::string dsn = Env("KOLVISAR_DSN"), connect = Env("KOLVISAR_CONNECT");
    if (!dsn.empty() || !connect.empty()) {
        settings.dataSource = dsn.empty() ? Settings().dataSource : dsn;
        settings.connect = connect;
        settings.connectFrom = connect.empty() ? "" : "KOLVISAR_CONNECT";
    }
    if (std::string uid = Env("KOLVISAR_UID"); !uid.empty()) {
        settings.login = uid;
        settings.loginSet = true;
    }
    if (std::string pwd = Env("KOLVISAR_PWD"); !pwd.empty()) {
        settings.password = pwd;
        settings.passwordSet = true;
        settings.passwordFrom = "in KOLVISAR_PWD";
    }
    // Read as the trace channel reads it: any value but an off word switches it on.
    if (!kv::trace::IsOffWord(Env("KOLVISAR_TRACE"))) settings.trace = true;
}

Settings LoadSettings() {
    Settings settings;
    SettingsFileLocation location = FindSettingsFile();
    if (!location.path.empty() && (location.required || access(location.path.c_str(), F_OK) == 0))
        ReadSettingsFile(location.path, settings);
    ApplyEnvironment(settings);
    return settings;
}

std::string QuoteConnectValue(std::string_view value) {
    bool plain = value.find_first_of(";{}") == std::string_view::npos &&
                 (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain) return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

std::string BuildConnectString(const Settings& settings) {
    std::string out;
    if (settings.connect.empty()) {
        out = "DSN=" + QuoteConnectValue(settings.dataSource) +
              ";UID=" + QuoteConnectValue(settings.login) + ";";
    } else {
        out = settings.connect;
        if (out.rfind("ODBC;", 0) == 0) out.erase(0, 5);
        if (!out.empty() && out.back() != ';') out += ';';
        if (settings.loginSet) out += "UID=" + QuoteConnectValue(settings.login) + ";";
    }
    // psqlODBC's named server-side plans live on one server connection, which a pooler in
    // transaction mode does not keep for the next transaction.
    if (settings.pooled == Settings::Pooled::Transaction) out += "UseServerSidePrepare=0;";
    if (settings.passwordSet) out += "PWD=" + QuoteConnectValue(settings.password) + ";";
    return out;
}

std::string DescribeTarget(const Settings& settings) {
    if (settings.connect.empty()) return "data source '" + settings.dataSource + "'";
    return "connection string '" + kv::trace::RedactConnectString(settings.connect) + "'";
}

std::string HidePassword(const std::string& text, const Settings& settings) {
    const std::string& secret = settings.password;
    if (secret.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(secret, pos)) != std::string::npos;
         pos = hit + secret.size())
        out.append(text, pos, hit - pos).append("***");
    return out.append(text, pos, std::string::npos);
}

}  // namespace kv::module
