/*
 * Gathers the connection settings from a file and the environment into one Settings value, then
 * turns that value into an ODBC connection string or into text fit for messages. LoadSettings
 * begins with the defaults, lets ReadSettingsFile write over them and then ApplyEnvironment over
 * both, so the order of the calls is the order of precedence. Passwords inside a connection string
 * are split off by SetConnect on the way in and joined on again by BuildConnectString on the way
 * out. Nothing is kept between calls, and a problem in the file surfaces as a SettingsError.
 */
#include "module/Settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/text/Cut.h"
#include "platform/text/Trace.h"

namespace kv::module {

namespace {

// Unset and empty variables both come back as "", which is what lets callers treat an empty
// variable as not given.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// An empty HOME falls through to the password database. getpwuid points into storage the C library
// reuses, so the folder is copied into the returned string at once.
std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// 1/0 and their spellings, read as the trace channel reads its variable; false when the text
// is none of them.
bool ParseSwitch(std::string_view text, bool& on) {
    std::string v = Lower(text);
    // The comma operator sets the switch and then returns true. When no spelling matches, the
    // caller's value stays untouched.
    if (v == "1" || v == "yes" || v == "true" || v == "on") return on = true, true;
    if (kv::trace::IsOffWord(v)) return on = false, true;
    return false;
}

// A view without the blanks around it, as kv::text::Trim gives a copy.
std::string_view TrimmedView(std::string_view text) {
    const std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // For " a b " first is 1 and the last non-blank is 3, so 3 characters remain: "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// connect's value: its passwords into the secret, the rest as it is.
void SetConnect(Settings& settings, std::string_view connect) {
    // Both fields are replaced on every call, so an empty text clears a connection string and
    // passwords set earlier; ApplyEnvironment relies on this.
    kv::text::ConnectSecrets parts = kv::text::SplitConnectSecrets(connect);
    settings.connect = parts.passwords.empty() ? std::string(connect) : parts.shown;
    settings.connectPasswords = std::move(parts.passwords);
}

// The whole file through one descriptor, so that the mode checked is the mode of the file read.
// It may hold the password: it is read into a secret.
kv::text::Secret ReadWhole(const std::string& path, mode_t& mode) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw SettingsError("cannot read settings file " + path + ": " + std::strerror(errno));
    struct stat st {};
    // A folder can be opened for reading too, so the type is checked on the open descriptor before
    // anything is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throw SettingsError("settings file " + path + " is not a regular file");
    }
    mode = st.st_mode;
    kv::text::Secret text;
    char buf[4096];
    // The destructor clears the stack buffer on every way out, the throw below included.
    // explicit_bzero is used because a plain memset of a dying buffer may be optimised away.
    struct WipeBuffer {
        char* bytes;
        std::size_t size;
        ~WipeBuffer() { explicit_bzero(bytes, size); }
    } wipe{buf, sizeof buf};
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so the read's error is saved first for the message.
            int err = errno;
            close(fd);
            throw SettingsError("cannot read settings file " + path + ": " + std::strerror(err));
        }
        if (n == 0) break;
        text += std::string_view(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

// The first variable that yields a path decides. With XDG_CONFIG_HOME set, the home folder is not
// tried, even when no file exists under the former.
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
    const kv::text::Secret whole = ReadWhole(path, mode);
    const std::string_view text = whole.View();
    // Entries go into a copy that is assigned back only at the end, so a bad line or a refused
    // file leaves the caller's settings unchanged.
    Settings read = settings;
    std::size_t lineNo = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline still counts: for "a=1\nb=2" (7 characters) the second
        // search finds nothing, end becomes 7 and pos 8, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        // Views into the secret only: a line may hold the password.
        const std::string_view line = TrimmedView(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        // Messages name the line, never its text: it may hold the password.
        const std::string where = "settings file " + path + " line " + std::to_string(lineNo);
        // Only the first '=' separates, so "connect = Driver=X;Database=Y" keeps
        // "Driver=X;Database=Y" whole as its value.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) throw SettingsError(where + ": expected key = value");
        std::string key = Lower(TrimmedView(line.substr(0, eq)));
        const std::string_view value = TrimmedView(line.substr(eq + 1));
        if (key == "dsn") {
            read.dataSource = value;
        } else if (key == "connect") {
            SetConnect(read, value);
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
            // strtol needs a terminating NUL, which a view into the file's text does not have.
            const std::string number(value);
            char* end = nullptr;
            const long seconds = std::strtol(number.c_str(), &end, 10);
            // The test of *end refuses trailing text such as "30s".
            if (number.empty() || *end != '\0' || seconds <= 0)
                throw SettingsError(where + ": deadline takes a number of seconds above 0");
            // The minimum is taken as long before narrowing to int: 120 becomes 90, and so does a
            // number too large for long, which strtol returns as LONG_MAX.
            read.deadlineSeconds = static_cast<int>(std::min(seconds, 90L));
        } else {
            throw SettingsError(where + ": unknown key '" + key +
                                "' (known: dsn, uid, pwd, connect, trace, pooled, deadline)");
        }
    }
    // A password attribute inside the connection string counts as a password too.
    const bool holdsPassword = read.passwordSet || !read.connectPasswords.empty() ||
                               kv::trace::RedactConnectString(read.connect) != read.connect;
    // This waits until all lines are read, since any of them may bring a password. Mode 0640
    // leaves 0040 under the mask and is refused; 0600 leaves 0 and passes.
    if (holdsPassword && (mode & (S_IRWXG | S_IRWXO)) != 0)
        throw SettingsError("settings file " + path +
                            " holds a password but group or other users can access it; "
                            "restrict it with: chmod 600 " +
                            path);
    read.file = path;
    settings = read;
}

void ApplyEnvironment(Settings& settings) {
    // The environment's own texts are read in place: they may hold a password.
    const auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string_view(v ? v : "");
    };
    const std::string_view dsn = env("KOLVISAR_DSN"), connect = env("KOLVISAR_CONNECT");
    // Either variable resets both forms. With only KOLVISAR_DSN set, the file's connect must be
    // emptied, because BuildConnectString prefers it to the data source.
    if (!dsn.empty() || !connect.empty()) {
        settings.dataSource = dsn.empty() ? Settings().dataSource : std::string(dsn);
        SetConnect(settings, connect);
        settings.connectFrom = connect.empty() ? "" : "KOLVISAR_CONNECT";
    }
    if (std::string uid = Env("KOLVISAR_UID"); !uid.empty()) {
        settings.login = uid;
        settings.loginSet = true;
    }
    if (const std::string_view pwd = env("KOLVISAR_PWD"); !pwd.empty()) {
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
    // A required file skips the existence test, so that its absence is reported by ReadWhole. A
    // default file that exists but cannot be read is an error as well.
    if (!location.path.empty() && (location.required || access(location.path.c_str(), F_OK) == 0))
        ReadSettingsFile(location.path, settings);
    ApplyEnvironment(settings);
    return settings;
}

// Example: a;b} becomes {a;b}}}, where the first two closing braces stand for the one in the value
// and the third ends it.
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

// Follows the same rule as QuoteConnectValue, and the two must change together; it is written out
// again so that the value never passes through a plain std::string.
kv::text::Secret QuoteConnectSecret(std::string_view value) {
    kv::text::Secret out;
    const bool plain = value.find_first_of(";{}") == std::string_view::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain) return out += value;
    out += "{";
    for (std::size_t i = 0; i < value.size(); ++i) {
        out += value.substr(i, 1);
        if (value[i] == '}') out += "}";
    }
    return out += "}";
}

// The defaults give "DSN=vantordb;UID=SA;", and a password p adds "PWD=p;". Each part ends with
// ';' so that the next can simply be appended.
kv::text::Secret BuildConnectString(const Settings& settings) {
    kv::text::Secret out;
    if (settings.connect.empty() && settings.connectPasswords.empty()) {
        out += "DSN=" + QuoteConnectValue(settings.dataSource) +
               ";UID=" + QuoteConnectValue(settings.login) + ";";
    } else {
        std::string_view connect = settings.connect;
        if (connect.rfind("ODBC;", 0) == 0) connect.remove_prefix(5);
        // Where the passwords were taken out, connect shows them as ***: the real ones follow.
        const std::string rest = settings.connectPasswords.empty()
                                     ? std::string(connect)
                                     : kv::text::SplitConnectSecrets(connect).rest;
        out += rest;
        if (!rest.empty() && rest.back() != ';') out += ";";
        out += settings.connectPasswords.View();
        // The default login is left out here, so that it does not compete with a UID inside the
        // user's own connection string.
        if (settings.loginSet) out += "UID=" + QuoteConnectValue(settings.login) + ";";
    }
    // psqlODBC's named server-side plans live on one server connection, which a pooler in
    // transaction mode does not keep for the next transaction.
    if (settings.pooled == Settings::Pooled::Transaction) out += "UseServerSidePrepare=0;";
    if (settings.passwordSet) {
        out += "PWD=";
        out += QuoteConnectSecret(settings.password.View()).View();
        out += ";";
    }
    return out;
}

std::string DescribeTarget(const Settings& settings) {
    if (settings.connect.empty()) return "data source '" + settings.dataSource + "'";
    return "connection string '" + kv::trace::RedactConnectString(settings.connect) + "'";
}

std::string HidePassword(const std::string& text, const Settings& settings) {
    const std::string_view secret = settings.password.View();
    // An empty search text matches at every position without advancing, so the loop below would
    // never end.
    if (secret.empty()) return text;
    std::string out;
    std::size_t pos = 0;
    // The search resumes behind each match: with password "ab", "xabyab" becomes "x***y***".
    for (std::size_t hit; (hit = text.find(secret, pos)) != std::string::npos;
         pos = hit + secret.size())
        out.append(text, pos, hit - pos).append("***");
    return out.append(text, pos, std::string::npos);
}

}  // namespace kv::module
