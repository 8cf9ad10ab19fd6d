/*
 * Tests how settings are found, read and turned into an ODBC connection string. A settings file is
 * located through environment variables, its key = value lines are parsed, the environment is laid
 * over them, and the result is built into a string whose values are quoted. The fixture's tests
 * write a file or set variables and then load, so each load depends on what the test has left in
 * both. Errors come as SettingsError, and several tests check that neither they nor the other
 * messages show a password.
 */
#include "module/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/Trace.h"
#include "tests/module/Env.h"

using kv::module::Settings;
using kv::module::SettingsError;

namespace {

// Points the configuration directory into a temporary one, where no settings file exists until a
// test writes DefaultFile(). env is declared after dir and so is destroyed before it.
class SettingsTest : public testing::Test {
  protected:
    SettingsTest() { env.CleanSettings(dir / "config"); }
    std::string DefaultFile() const { return dir / "config/kolvisar/kolvisar.conf"; }

    kvtest::TempDir dir;
    kvtest::ScopedEnv env;
};

// The message a SettingsError carries; "" when none is thrown.
std::string ErrorOf(const std::function<void()>& action) {
    // Other exception types pass through and fail the test, so an empty result means that the
    // action ran to its end.
    try {
        action();
    } catch (const SettingsError& e) {
        return e.what();
    }
    return "";
}

TEST_F(SettingsTest, DefaultsWithoutFileOrEnvironment) {
    Settings s = kv::module::LoadSettings();
    EXPECT_EQ(s.dataSource, "vantordb");
    EXPECT_EQ(s.login, "SA");
    // A flag apart from the text: while it is false the connection string has no PWD attribute at
    // all, as the last check shows.
    EXPECT_FALSE(s.passwordSet);
    EXPECT_TRUE(s.connect.empty());
    EXPECT_TRUE(s.file.empty());
    EXPECT_EQ(kv::module::BuildConnectString(s), "DSN=vantordb;UID=SA;");
}

TEST_F(SettingsTest, FileLocationOrder) {
    // Each step adds a stronger variable and leaves the weaker ones set, so the order
    // XDG_CONFIG_HOME over HOME, and KOLVISAR_SETTINGS over both, is really tried. None of these
    // files exists: finding gives a path without looking for the file, and only an explicitly
    // named one is marked as required.
    env.Unset("XDG_CONFIG_HOME").Set("HOME", dir / "home");
    EXPECT_EQ(kv::module::FindSettingsFile().path, dir / "home/.config/kolvisar/kolvisar.conf");
    EXPECT_FALSE(kv::module::FindSettingsFile().required);
    env.Set("XDG_CONFIG_HOME", dir / "xdg");
    EXPECT_EQ(kv::module::FindSettingsFile().path, dir / "xdg/kolvisar/kolvisar.conf");
    env.Set("KOLVISAR_SETTINGS", dir / "mine.conf");
    EXPECT_EQ(kv::module::FindSettingsFile().path, dir / "mine.conf");
    EXPECT_TRUE(kv::module::FindSettingsFile().required);
}

// An empty password stands for a file that gives none, which is how the expected passwordSet is
// derived.
struct FileCase {
    const char* name;
    std::string text;
    std::string dataSource, connect, login, password;
    bool trace;
};

TEST_F(SettingsTest, ReadsKeyValueLines) {
    // A line is split at its first '=', so "pwd = a=b;c" gives a=b;c. Blanks and the carriage
    // return around key and value are dropped, but a blank inside stays: "x y". Keys are read
    // without regard to case. A file with both dsn and connect keeps both values.
    const FileCase cases[] = {
        {"empty file", "", "vantordb", "", "SA", "", false},
        {"comments and blanks", "# hotel\n\n   \n# pwd = no\n", "vantordb", "", "SA", "", false},
        {"all keys", "dsn = hotel\nuid = cashier\npwd = s3cret\ntrace = yes\n", "hotel", "",
         "cashier", "s3cret", true},
        {"blanks around and CRLF", "  dsn=hotel2 \r\n\tuid\t=\tx y\r\n", "hotel2", "", "x y", "",
         false},
        {"value with '=' and ';'", "pwd = a=b;c\n", "vantordb", "", "SA", "a=b;c", false},
        {"connect in place of dsn", "dsn = hotel\nconnect = Driver=/d.so;Database=/h.db\n", "hotel",
         "Driver=/d.so;Database=/h.db", "SA", "", false},
        {"last line without newline", "uid = last", "vantordb", "", "last", "", false},
        {"key case", "DSN = upper\n", "upper", "", "SA", "", false},
        {"trace off", "trace = 0\n", "vantordb", "", "SA", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::WriteFile(DefaultFile(), c.text);
        Settings s = kv::module::LoadSettings();
        EXPECT_EQ(s.dataSource, c.dataSource);
        EXPECT_EQ(s.connect, c.connect);
        EXPECT_EQ(s.login, c.login);
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.passwordSet, !c.password.empty());
        EXPECT_EQ(s.trace, c.trace);
        // The path is filled in once a file was read; without one it stays empty, as in the
        // defaults test.
        EXPECT_EQ(s.file, DefaultFile());
    }
}

TEST_F(SettingsTest, EnvironmentOverridesTheFile) {
    kvtest::WriteFile(DefaultFile(), "dsn = filedsn\nuid = fileuid\npwd = filepwd\n");
    env.Set("KOLVISAR_UID", "envuid").Set("KOLVISAR_PWD", "envpwd").Set("KOLVISAR_DSN", "");
    Settings s = kv::module::LoadSettings();
    EXPECT_EQ(s.dataSource, "filedsn");  // an empty variable is not set
    EXPECT_EQ(s.login, "envuid");
    EXPECT_EQ(s.password, "envpwd");

    // Either form of the data source in the environment replaces both forms of the file.
    env.Set("KOLVISAR_CONNECT", "Driver=/d.so;Database=/h.db");
    s = kv::module::LoadSettings();
    EXPECT_EQ(s.connect, "Driver=/d.so;Database=/h.db");
    // Back to the built-in default, not filedsn: the connect variable discards the file's dsn as
    // well.
    EXPECT_EQ(s.dataSource, "vantordb");
    kvtest::WriteFile(DefaultFile(), "connect = Driver=/file.so\n");
    // The other way round: a data source name in the environment discards the file's connect. The
    // connect variable has to go first, since this step is about the name alone.
    env.Unset("KOLVISAR_CONNECT").Set("KOLVISAR_DSN", "envdsn");
    s = kv::module::LoadSettings();
    EXPECT_EQ(s.dataSource, "envdsn");
    EXPECT_TRUE(s.connect.empty());

    env.Set("KOLVISAR_TRACE", "1");
    EXPECT_TRUE(kv::module::LoadSettings().trace);
}

// KOLVISAR_TRACE and the file's trace key read a value as the trace channel reads its
// variable: "off" or "No" must not switch the trace on. The variable only ever switches it on.
TEST_F(SettingsTest, TraceSwitchReadsValuesAsTheTraceChannelDoes) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {
        {"1", true},    {"yes", true}, {"on", true},     {"TRUE", true},
        {"0", false},   {"no", false}, {"off", false},   {"false", false},
        {"Off", false}, {"NO", false}, {"False", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(kv::trace::IsOffWord(c.value), !c.on);
        env.Set("KOLVISAR_TRACE", c.value);
        EXPECT_EQ(kv::module::LoadSettings().trace, c.on);
        // Takes away the switch set by code, so that Enabled() can be true only through the
        // variable, which is still set here.
        kv::trace::SetEnabled(false);
        EXPECT_EQ(kv::trace::Enabled(), c.on);  // the channel's own reading of the variable

        env.Unset("KOLVISAR_TRACE");
        kvtest::WriteFile(DefaultFile(), std::string("trace = ") + c.value + "\n");
        EXPECT_EQ(kv::module::LoadSettings().trace, c.on);
        // The two sources are joined by "or": a file with trace = yes stays on, and one with trace
        // = no stays off.
        env.Set("KOLVISAR_TRACE", "off");  // never switches a file's trace off
        EXPECT_EQ(kv::module::LoadSettings().trace, c.on);
        env.Unset("KOLVISAR_TRACE");
        // The next row tries the variable alone. If the file of the TRUE row were left, the row
        // "0" would load trace as on and fail.
        std::filesystem::remove(DefaultFile());
    }
    // The file is stricter than the variable: there a word that is neither on nor off is an error,
    // as BadFilesAreReportedWithoutTheirText shows.
    env.Set("KOLVISAR_TRACE", "verbose");  // any other value of the variable means on
    EXPECT_TRUE(kv::module::LoadSettings().trace);
    env.Unset("KOLVISAR_TRACE");
    // The trace switch belongs to the process, so it is left off for the tests that follow.
    kv::trace::SetEnabled(false);
}

struct ModeCase {
    mode_t mode;
    bool refused;
};

// As libpq treats a pass file: a password in a file that group or others can access in any
// way is refused, and so is the whole file.
TEST_F(SettingsTest, PasswordFileMustBePrivate) {
    // What counts is whether any of the six group and other bits is set. 0610 is refused for a
    // lone group execute bit, while 0700 passes, because the owner's bits do not matter.
    const ModeCase cases[] = {
        {0600, false}, {0400, false}, {0700, false}, {0640, true}, {0604, true},
        {0660, true},  {0610, true},  {0601, true},  {0644, true}, {0666, true},
    };
    // The password has to be noticed in each form a file can carry it: as its own key, and within
    // connect as PWD or Password, braced, with a blank before the '=', or nested in pqopt. A form
    // that was missed would load at mode 0644 and fail here.
    for (const char* text :
         {"dsn = hotel\npwd = hunter2\n", "connect = DSN=x;PWD=hunter2\n",
          "connect = DSN=x;Password={hunter2}\n", "connect = DSN=x;PWD =hunter2\n",
          "connect = DSN=x;PASSWORD =hunter2\n",
          "connect = DSN=x;pqopt={sslmode=disable password=hunter2}\n"}) {
        for (const auto& c : cases) {
            // to_string prints the mode in decimal, so 0640 appears in a failure as 416.
            SCOPED_TRACE(std::string(text) + " mode " + std::to_string(c.mode));
            kvtest::WriteFile(DefaultFile(), text, c.mode);
            std::string error = ErrorOf([] { kv::module::LoadSettings(); });
            if (c.refused) {
                // The message names the file and the remedy, but must not quote what it read.
                EXPECT_NE(error.find(DefaultFile()), std::string::npos) << error;
                EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
                EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
            } else {
                EXPECT_EQ(error, "");
            }
        }
    }
    // Without a password the mode does not matter.
    kvtest::WriteFile(DefaultFile(), "dsn = hotel\nuid = cashier\n", 0644);
    // The same readable mode that is refused with a password loads normally here.
    EXPECT_EQ(kv::module::LoadSettings().dataSource, "hotel");
}

TEST_F(SettingsTest, BadFilesAreReportedWithoutTheirText) {
    // Messages give the line number, counted from 1, and at most the key. A line without '=' is
    // not quoted, because it may be a password typed on its own.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dsn = hotel\nhunter2\n", "line 2: expected key = value"},
        {"pwd = hunter2\npassword = hunter2\n", "line 2: unknown key 'password'"},
        {"trace = hunter2\n", "line 1: trace takes 1 or 0"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        kvtest::WriteFile(DefaultFile(), text);
        std::string error = ErrorOf([] { kv::module::LoadSettings(); });
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    }
}

TEST_F(SettingsTest, NamedFileMustExistDefaultFileNeedNot) {
    // At this point no file exists and none is named, which is no error.
    EXPECT_EQ(ErrorOf([] { kv::module::LoadSettings(); }), "");
    env.Set("KOLVISAR_SETTINGS", dir / "missing.conf");
    EXPECT_NE(ErrorOf([] { kv::module::LoadSettings(); }).find("cannot read settings file"),
              std::string::npos);
    // A directory exists and can be opened, so it needs a check of its own, with its own message.
    env.Set("KOLVISAR_SETTINGS", dir.path());
    EXPECT_NE(ErrorOf([] { kv::module::LoadSettings(); }).find("not a regular file"),
              std::string::npos);
}

struct QuoteCase {
    std::string value, quoted;
};

TEST(ConnectString, ValuesThatCouldAddAttributesAreBraced) {
    // Braces are put around a value that holds ';' or '}', starts with '{', or has a blank at
    // either end; '=' alone needs none. Inside them each '}' is doubled and '{' is not: a}b
    // becomes {a}}b}, and the two closing braces of "p}};UID=root" become four. Other bytes, GBK
    // text included, pass unchanged.
    const QuoteCase cases[] = {
        {"vantordb", "vantordb"},
        {"SA", "SA"},
        {"", ""},
        {"a=b", "a=b"},
        {"a;b", "{a;b}"},
        {"x;DSN=evil", "{x;DSN=evil}"},
        {"a}b", "{a}}b}"},
        {"}", "{}}}"},
        {"{x", "{{x}"},
        {"p}};UID=root", "{p}}}};UID=root}"},
        {" lead", "{ lead}"},
        {"trail ", "{trail }"},
        {"\xBA\xCF\xD5\xCA", "\xBA\xCF\xD5\xCA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(kv::module::QuoteConnectValue(c.value), c.quoted);
    }
}

TEST(ConnectString, BuiltFromTheSettings) {
    Settings s;
    // Each value holds a character that calls for braces. Unquoted, the name and the password
    // would bring in a second UID and DSN; quoted, the string keeps exactly three attributes.
    s.dataSource = "hotel;UID=root";
    s.login = "cash}ier";
    s.password = "x;DSN=evil";
    s.passwordSet = true;
    EXPECT_EQ(kv::module::BuildConnectString(s),
              "DSN={hotel;UID=root};UID={cash}}ier};PWD={x;DSN=evil};");

    // A whole connection string takes the login and password only where they were given.
    Settings c;
    // The leading "ODBC;" is dropped and a closing ';' added, so that attributes can be appended.
    // The default login SA is not among them.
    c.connect = "ODBC;Driver=/d.so;Database=/h.db";
    EXPECT_EQ(kv::module::BuildConnectString(c), "Driver=/d.so;Database=/h.db;");
    c.login = "me";
    // The login has a default and is never blank by itself, so only this flag tells a given login
    // from the default one.
    c.loginSet = true;
    c.password = "pw";
    c.passwordSet = true;
    EXPECT_EQ(kv::module::BuildConnectString(c), "Driver=/d.so;Database=/h.db;UID=me;PWD=pw;");
}

// Behind a pooler in transaction mode psqlODBC must not rely on named server-side plans; in
// session mode, or with no pooler, nothing changes.
TEST_F(SettingsTest, APoolerInTransactionModeTurnsServerSidePlansOff) {
    const struct {
        const char* line;
        const char* connect;  // empty: refused
    } cases[] = {
        {"pooled = transaction", "DSN=hotel;UID=SA;UseServerSidePrepare=0;"},
        {"pooled = Transaction", "DSN=hotel;UID=SA;UseServerSidePrepare=0;"},
        {"pooled = session", "DSN=hotel;UID=SA;"},
        {"pooled = no", "DSN=hotel;UID=SA;"},
        {"pooled = statement", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        kvtest::WriteFile(DefaultFile(), std::string("dsn = hotel\n") + c.line + "\n");
        if (!*c.connect) {
            EXPECT_NE(ErrorOf([] {
                          kv::module::LoadSettings();
                      }).find("line 2: pooled takes transaction, session or no"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(kv::module::BuildConnectString(kv::module::LoadSettings()), c.connect);
    }
    // The password stays last, where it always was.
    kvtest::WriteFile(DefaultFile(),
                      "connect = Driver=/p.so;Servername=a,b\npwd = pw\npooled = transaction\n",
                      0600);
    // The comma in Servername stays as written, since a whole connection string is extended and
    // not quoted again. No UID appears, as the file gives no login.
    EXPECT_EQ(kv::module::BuildConnectString(kv::module::LoadSettings()),
              "Driver=/p.so;Servername=a,b;UseServerSidePrepare=0;PWD=pw;");
}

// The deadline of the dialogs' work: seconds, only ever shorter than the layer's 90.
TEST_F(SettingsTest, TheDeadlineIsSecondsUpToNinety) {
    // A number above the limit is lowered and not refused, so 600 gives 90. Zero, a fraction and a
    // missing value are errors.
    const struct {
        const char* line;
        int seconds;  // -1: refused
    } cases[] = {
        {"deadline = 30", 30}, {"deadline = 90", 90},  {"deadline = 600", 90},
        {"deadline = 0", -1},  {"deadline = 1.5", -1}, {"deadline =", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        kvtest::WriteFile(DefaultFile(), std::string("dsn = hotel\n") + c.line + "\n");
        if (c.seconds < 0) {
            EXPECT_NE(ErrorOf([] {
                          kv::module::LoadSettings();
                      }).find("line 2: deadline takes a number of seconds above 0"),
                      std::string::npos);
            continue;
        }
        EXPECT_EQ(kv::module::LoadSettings().deadlineSeconds, c.seconds);
    }
    kvtest::WriteFile(DefaultFile(), "dsn = hotel\n");
    // 0 means that no deadline was given. It cannot be mistaken for a configured one, because the
    // file may not say 0.
    EXPECT_EQ(kv::module::LoadSettings().deadlineSeconds, 0);
}

TEST(ConnectString, MessagesNeverShowThePassword) {
    Settings s;
    s.password = "hunter2";
    s.passwordSet = true;
    EXPECT_EQ(kv::module::DescribeTarget(s), "data source 'vantordb'");
    // Every occurrence is replaced, not just the first.
    EXPECT_EQ(kv::module::HidePassword("login hunter2 failed (hunter2)", s),
              "login *** failed (***)");
    s.connect = "Driver=/d.so;PWD=other;Database=h";
    // The masked value is "other", not the password in s: within a connection string the
    // attribute's name decides what is hidden.
    EXPECT_EQ(kv::module::DescribeTarget(s), "connection string 'Driver=/d.so;PWD=***;Database=h'");
    // With no password set there is nothing to look for, and the text must come back untouched.
    EXPECT_EQ(kv::module::HidePassword("no secret here", Settings()), "no secret here");
}

}  // namespace
