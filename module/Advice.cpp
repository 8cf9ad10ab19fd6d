/*
 * Turns a failed database connection into an explanation. AdviseOnConnect tests the error's
 * diagnostic records in a fixed order (no data source or driver, no free connection, login
 * refused, server unreachable), and the first match decides the Trouble and the English text,
 * which helpers assemble from the settings, the target and the ODBC files. CashierBox separately
 * maps a Trouble to the Chinese text for the cashier. Nothing is kept between calls: files and
 * environment variables are looked up anew for each piece of advice.
 */
#include "module/Advice.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "module/OdbcFiles.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"

namespace kv::module {

namespace {

struct CashierLine {
    Trouble trouble;
    const char* text;  // UTF-8
};
// Searched from the top by CashierBox, so the first entry for a Trouble counts. A Trouble without
// an entry here still gets a text, the closing line alone.
const CashierLine kCashierLines[] = {
    {Trouble::Settings, "合帐模块的设置有误，没有连接酒店数据库。"},
    {Trouble::NoDataSource, "无法连接酒店数据库：这台电脑上没有设置酒店数据库的连接。"},
    {Trouble::NoDriver, "无法连接酒店数据库：这台电脑上没有安装所需的数据库驱动程序。"},
    {Trouble::LoginRefused, "无法连接酒店数据库：数据库服务器拒绝了登录（登录名或密码不对）。"},
    {Trouble::NoServer, "无法连接酒店数据库：数据库服务器没有响应，可能没有运行。"},
    {Trouble::NoFreeConnection,
     "无法连接酒店数据库：连接池或数据库服务器没有空闲的连接（每个工作站需要两个）。"},
    {Trouble::NoConnection, "无法连接酒店数据库。"},
    {Trouble::NoDatabaseFile, "无法连接酒店数据库：酒店数据库文件不存在。"},
    {Trouble::EmptyDatabaseFile, "无法连接酒店数据库：酒店数据库文件是空的。"},
    {Trouble::NoHotelTables, "所连接的数据库中没有酒店的表。"},
    {Trouble::HotelTablesUnreadable, "无法读取酒店数据库中的表。"},
};
// Closes every cashier text, on a line of its own after the matching entry.
constexpr const char* kCallIt = "请与酒店的 IT 人员联系。";

// The text between the quotes after `lead` in a record's message: libpq's 'password retrieved
// from file "/home/x/.pgpass"'. "" when no record says it.
std::string QuotedAfter(const CDBException& e, const std::string& lead) {
    // Exactly one space and a quote must follow `lead`. With the 28-character "password retrieved
    // from file" found at 0, the space is at 28, the quote at 29, and the path starts at 30, which
    // is at + size + 2. A record with no closing quote is passed over and the next one tried.
    for (const DiagnosticRecord& r : e.Records()) {
        const std::size_t at = r.message.find(lead + " \"");
        if (at == std::string::npos) continue;
        const std::size_t from = at + lead.size() + 2;
        const std::size_t to = r.message.find('"', from);
        if (to != std::string::npos) return r.message.substr(from, to - from);
    }
    return "";
}

bool LoginRefused(const CDBException& e) {
    // Either sign is enough: the SQLSTATE, or the wording when the refusal arrives under another
    // state.
    return HasState(e, {"28000", "28P01"}) || Mentions(e, "password authentication failed") ||
           Mentions(e, "no password supplied");
}

// A server that did not answer: the host refused the port, could not be reached or named.
bool ServerUnreachable(const CDBException& e) {
    // Judged by wording alone, in any record and case-sensitively; the SQLSTATE plays no part.
    for (const char* text :
         {"Connection refused", "could not connect", "timeout expired", "No route to host",
          "Network is unreachable", "could not translate host name", "Name or service not known"})
        if (Mentions(e, text)) return true;
    return false;
}

// The login named in a message, after "the login ": "UID=SA", or the connection string's own;
// with a note when it is the module's default, which overrides a data source's Username.
std::string LoginText(const Settings& settings) {
    // The default note appears only when there is neither a connection string nor a login set
    // explicitly, since only then did nobody choose the login that was sent.
    const std::string sent = LoginSent(settings);
    if (sent.empty()) return "of the connection string";
    return sent + (settings.connect.empty() && !settings.loginSet
                       ? " (the default; it overrides a Username of the data source)"
                       : "");
}

// The data source, and the file that defines it: "the data source 'x' (in F)".
std::string DataSourceText(const TargetInfo& target, const std::string& file) {
    return "the data source '" + target.dataSource + "'" +
           (file.empty() ? std::string() : " (in " + file + ")");
}

// Where the password the server refused was given, after "given ": "in KOLVISAR_PWD", "as
// PWD= of the connection string (KOLVISAR_CONNECT)", ...; "" when no password was sent that
// the module knows of.
std::string PasswordOrigin(const CDBException& e, const Settings& settings,
                           const TargetInfo& target, const std::string& dataSourceFile) {
    // The order decides which place is blamed when several hold a password: the module's own
    // setting, then the connection string, then the data source, then libpq's sources. A
    // connection string counts as holding one if passwords were split off from it or if redacting
    // would still change it.
    if (settings.passwordSet) return settings.passwordFrom;
    // The connection string's passwords are kept apart from it, in connectPasswords.
    if (!settings.connectPasswords.empty() ||
        kv::trace::RedactConnectString(settings.connect) != settings.connect)
        return "as the password of the connection string (" + settings.connectFrom + ")";
    if (target.dataSourcePassword)
        return "as Password of " + DataSourceText(target, dataSourceFile);
    // libpq's own sources: PGPASSWORD first, then the password file, which it names.
    if (const std::string file = QuotedAfter(e, "password retrieved from file"); !file.empty())
        return "in " + file + " (libpq's password file)";
    // Comes after the file because a message naming the file shows that it was used, while the
    // variable shows only that a password was available. An empty PGPASSWORD counts as unset.
    if (const char* pg = std::getenv("PGPASSWORD"); target.postgresql && pg && *pg)
        return "in PGPASSWORD (read by libpq)";
    // The empty result makes AdviseOnConnect ask for a password instead of asking to correct one.
    return "";
}

// The password file libpq reads: PGPASSFILE, or .pgpass in HOME (the login's home without
// HOME).
std::string PgPassFile() {
    // An empty variable is treated like an unset one, here and for HOME.
    if (const char* file = std::getenv("PGPASSFILE"); file && *file) return file;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.pgpass";
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return std::string(pw->pw_dir) + "/.pgpass";
    // The result is only shown in the advice and never opened, so an unexpanded "~" is good enough
    // when no home is known.
    return "~/.pgpass";
}

Advice NotDefined(const Settings& settings, const TargetInfo& target, const OdbcFiles& files) {
    // Says which user file was consulted and why, as ODBCINI can point away from the login's own
    // file.
    const std::string user =
        files.userDataSources + (files.userFromOdbcIni ? " (ODBCINI)" : " (the login's own)");
    return {Trouble::NoDataSource,
            "no data source '" + target.dataSource + "' is defined in " + user + " or " +
                files.systemDataSources +
                " (the system's): define it there, name another with KOLVISAR_DSN or \"dsn =\" " +
                InSettingsFile(settings) +
                ", or give a whole connection string with KOLVISAR_CONNECT or \"connect =\" "
                "there"};
}

// `who` begins the sentence and is also what "there" at its end refers to: the data source with
// its file, or the connection string.
Advice DriverMissing(const std::string& who, const TargetInfo& target, const OdbcFiles& files) {
    const std::string list =
        "list the installed drivers with odbcinst -q -d (they are defined in " + files.drivers +
        ")";
    if (target.driver.empty())
        return {Trouble::NoDriver,
                who + " names no driver: " + list + " and name one as Driver = there"};
    return {Trouble::NoDriver, who + " names the driver '" + target.driver +
                                   "', which is not installed: " + list +
                                   " and name one of them as Driver = there"};
}

Advice NoServer(const Settings& settings, const TargetInfo& target,
                const std::string& dataSourceFile) {
    // Servername and Port are corrected where they were given, so the text points to the
    // connection string when there is one and to the data source otherwise.
    const std::string where = settings.connect.empty()
                                  ? DataSourceText(target, dataSourceFile)
                                  : "the connection string (" + settings.connectFrom + ")";
    const std::string server =
        target.server.empty() ? "the local socket (no Servername given)" : target.server;
    // Missing values are spelled out, not left blank: server "db1" without a port reads "running
    // on db1, port 5432 (no Port given: the driver's default)".
    const std::string port =
        target.port.empty() ? "5432 (no Port given: the driver's default)" : target.port;
    return {Trouble::NoServer, "is the PostgreSQL server running on " + server + ", port " + port +
                                   ", and accepting connections? These are Servername " +
                                   "and Port of " + where +
                                   ": start the server there, or correct them"};
}

}  // namespace

bool HasState(const CDBException& e, std::initializer_list<const char*> states) {
    // Every record is compared, as one ODBC failure can carry several, and the state must match in
    // full.
    for (const DiagnosticRecord& r : e.Records())
        for (const char* state : states)
            if (r.sqlState == state) return true;
    return false;
}

bool Mentions(const CDBException& e, const char* text) {
    for (const DiagnosticRecord& r : e.Records())
        if (r.message.find(text) != std::string::npos) return true;
    return false;
}

std::string CashierBox(Trouble trouble) {
    // Text and closing line are joined in UTF-8 first and converted to GBK once, as a whole.
    for (const CashierLine& line : kCashierLines)
        if (line.trouble == trouble) return kv::text::Gbk(std::string(line.text) + "\n" + kCallIt);
    return kv::text::Gbk(kCallIt);
}

std::string SettingsFileName(const Settings& settings) {
    // May still be empty; the callers then leave the file's name out of their sentence.
    return settings.file.empty() ? FindSettingsFile().path : settings.file;
}

std::string InSettingsFile(const Settings& settings) {
    const std::string file = SettingsFileName(settings);
    return "in the settings file" + (file.empty() ? std::string() : " " + file);
}

std::string WhereSettingsAre(const Settings& settings) {
    const std::string file = SettingsFileName(settings);
    return "KOLVISAR_DSN, KOLVISAR_CONNECT, KOLVISAR_UID, KOLVISAR_PWD" +
           (file.empty() ? std::string() : " or the settings file " + file);
}

Advice AdviseOnConnect(const CDBException& e, const Settings& settings, const TargetInfo& target) {
    const OdbcFiles files = FindOdbcFiles();
    const std::string dataSourceFile =
        target.dataSource.empty() ? "" : DataSourceFile(files, target.dataSource);
    // Three outcomes: the data source is defined nowhere, its driver is missing or not installed,
    // or neither can be shown and no advice is given.
    if (HasState(e, {"IM002"})) {
        // The driver manager says the same of a data source it cannot find and of one whose
        // driver it cannot find.
        if (!target.dataSource.empty() && dataSourceFile.empty())
            return NotDefined(settings, target, files);
        const std::string who = target.dataSource.empty()
                                    ? "the connection string (" + settings.connectFrom + ")"
                                    : DataSourceText(target, dataSourceFile);
        // A driver containing "/" is a path, not a name from the list of installed drivers, so it
        // is not looked up there.
        if (target.driver.empty() ||
            (target.driver.find('/') == std::string::npos && !DriverInstalled(target.driver)))
            return DriverMissing(who, target, files);
        return {};
    }
    // Tested before the login, so an error that matches both is reported as a shortage of
    // connections.
    if (Mentions(e, "query_wait_timeout") || Mentions(e, "no more connections allowed") ||
        Mentions(e, "too many clients already"))
        // The second of the workstation's two connections is the one that waits.
        return {Trouble::NoFreeConnection,
                "the pooler or the server has no free connection: a workstation holds two server "
                "connections while its dialogs are open (UpdateDb and QueryDb), so a pool in "
                "session mode must allow two for each workstation (pgbouncer default_pool_size), "
                "or pool in transaction mode with \"pooled = transaction\" " +
                    InSettingsFile(settings)};
    if (LoginRefused(e)) {
        const std::string login = LoginText(settings);
        const std::string from = PasswordOrigin(e, settings, target, dataSourceFile);
        if (!from.empty())
            return {Trouble::LoginRefused, "the server refused the password given " + from +
                                               " for the login " + login +
                                               ": correct it there (or the login, as \"uid =\" " +
                                               InSettingsFile(settings) + " or in KOLVISAR_UID)"};
        // State 28P01 is PostgreSQL's own, so it identifies the server even when the target was
        // not recognised as PostgreSQL. Only then is libpq's password file worth suggesting.
        const bool pg = target.postgresql || HasState(e, {"28P01"});
        const std::string where =
            "as \"pwd =\" " + InSettingsFile(settings) + " (mode 600)" +
            (pg ? ", in KOLVISAR_PWD or in " + PgPassFile() : " or in KOLVISAR_PWD");
        // No password was sent, as opposed to one being refused, so the text asks for one and does
        // not question the login.
        if (Mentions(e, "no password supplied"))
            return {Trouble::LoginRefused, "the server wants a password for the login " + login +
                                               " and none was given: give it " + where};
        return {Trouble::LoginRefused, "the login " + login + " was refused: give its password " +
                                           where +
                                           ", and the login as \"uid =\" there or in KOLVISAR_UID"};
    }
    // Limited to PostgreSQL because NoServer's text names that server and its default port.
    if (target.postgresql && ServerUnreachable(e))
        return NoServer(settings, target, dataSourceFile);
    // Nothing was recognised: the empty Advice leaves the cause open instead of guessing.
    return {};
}

}  // namespace kv::module
