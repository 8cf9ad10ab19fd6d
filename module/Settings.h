// The connection settings: the module's only configuration.
//
// Where they come from, later sources overriding earlier ones key by key:
//   1. defaults: data source "vantordb", login "SA", no password, trace off;
//   2. the settings file: $KOLVISAR_SETTINGS when set (it must then exist), otherwise
//      $XDG_CONFIG_HOME/kolvisar/kolvisar.conf, or ~/.config/kolvisar/kolvisar.conf when
//      XDG_CONFIG_HOME is not set (a missing default file means defaults);
//   3. the environment: KOLVISAR_DSN, KOLVISAR_UID, KOLVISAR_PWD, KOLVISAR_CONNECT,
//      KOLVISAR_TRACE (an empty variable counts as not set; KOLVISAR_TRACE switches the trace
//      on with any value but "0", "no", "off" or "false" in any case, and never off).
//
// The file holds "key = value" lines; blank lines and lines starting with '#' are skipped;
// blanks around keys and values are removed. Keys:
//   dsn      ODBC data source name
//   uid      login
//   pwd      password
//   connect  a whole ODBC connection string, used in place of the data source ("Driver=...;
//            Database=..."); the login and password are added to it only when set
//   trace    1/0, yes/no, true/false, on/off: the trace channel (platform/text/Trace.h)
//   pooled   transaction, session or no (the default): the connections reach PostgreSQL
//            through a pooler in that mode (pgbouncer). In transaction mode a transaction may
//            run on another server connection than the one before, where a named server-side
//            plan of psqlODBC does not exist: the connection string gets
//            UseServerSidePrepare=0. Nothing detects a pooler; the layer keeps nothing in the
//            session in any case (platform/db/Database.h).
//   deadline seconds, from 1 up to 90 (the default): how long the dialogs' work up to its
//            COMMIT waits for a server that does not answer before it is given up
//            (platform/db/Limits.h); a value above 90 means 90
// The data source is one setting in two forms: an environment variable giving either form
// replaces both forms of the file.
//
// The password is a secret: it is never traced, printed or written by the module. A settings
// file that holds one (pwd, or a PWD=/Password= attribute in connect) while group or other users
// have any access to it is refused, as libpq refuses such a pass file; nothing is then connected.
// It is held in kv::text::Secret only (read from the file into one, connect's password
// attributes taken out into connectPasswords), so that every copy the module makes is wiped when
// it goes: the export reads the settings again for each connection it opens and wipes them once
// both are open (module/Export.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/text/Secret.h"

namespace kv::module {

struct Settings {
    std::string dataSource = "vantordb";
    // When not empty, used in place of dataSource. As read, its password values shown as ***
    // when they were taken out into connectPasswords (PWD/Password attributes as read).
    std::string connect;
    kv::text::Secret connectPasswords;
    std::string login = "SA";
    bool loginSet = false;  // given by the file or the environment, not the default
    kv::text::Secret password;
    bool passwordSet = false;
    bool trace = false;
    enum class Pooled { No, Session, Transaction } pooled = Pooled::No;
    int deadlineSeconds = 0;  // 0: the layer's own (platform/db/Limits.h)
    std::string file;         // the settings file that was read; empty when none
    // Where the password and the connection string were given, for advice: "in KOLVISAR_PWD",
    // "as \"pwd =\" in the settings file F"; "KOLVISAR_CONNECT", "\"connect =\" in the
    // settings file F". Empty when not given.
    std::string passwordFrom, connectFrom;
};

// A settings problem the user must mend (refused or unreadable file, bad line). The message
// names the file and the line, never a value.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The settings file that LoadSettings reads, and whether it must exist ($KOLVISAR_SETTINGS).
struct SettingsFileLocation {
    std::string path;  // empty when no location can be formed (no HOME)
    bool required = false;
};
SettingsFileLocation FindSettingsFile();

// Defaults, then the file, then the environment. Throws SettingsError.
Settings LoadSettings();
// The file's entries over `settings`. Throws SettingsError (also for a password in a file
// that group or others can access).
void ReadSettingsFile(const std::string& path, Settings& settings);
// The environment's entries over `settings`.
void ApplyEnvironment(Settings& settings);

// A value for an ODBC connection string: as it is when it holds none of ';', '{', '}' and no
// leading or trailing blank; otherwise in braces with every '}' doubled, so that it cannot end
// early and add attributes of its own. (Unquoted when possible because the sqliteodbc driver
// does not understand braces.)
std::string QuoteConnectValue(std::string_view value);

// The connection string for CDatabase::OpenEx: "DSN=...;UID=...;PWD=..." or the connect setting
// (and its password attributes) followed by the login and password where set, and
// UseServerSidePrepare=0 behind a pooler in transaction mode. It holds the password: never
// trace it.
kv::text::Secret BuildConnectString(const Settings& settings);
// A value quoted as QuoteConnectValue does, into a secret.
kv::text::Secret QuoteConnectSecret(std::string_view value);

// What the settings connect to, for messages: "data source 'vantordb'" or "connection string
// '...'" with every password attribute shown as ***.
std::string DescribeTarget(const Settings& settings);

// The text with every occurrence of the password replaced by ***; for driver messages that are
// reported onwards.
std::string HidePassword(const std::string& text, const Settings& settings);

}  // namespace kv::module
