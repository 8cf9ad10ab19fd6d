// The password stays the module's own: a whole export through both dialogs, with a merge, with
// a failed merge, with every trace channel on, its password given by the environment or by
// the settings file, leaves it in no output line, no trace line, no text on the screen (the
// dumps of every control), no screenshot and no file written anywhere the process could
// write (its home, config, cache, runtime and temporary folders and its working folder).
//
// The rule that a settings file holding a password must not be readable by others is tested
// with the settings themselves (tests/module).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/text/Format.h"
#include "tests/module/Env.h"
#include "tests/reliability/Bank.h"
#include "tests/reliability/Child.h"

namespace kvrel {
namespace {

using kv::text::Format;
using namespace std::chrono_literals;

const char* const kWalk = R"(dialog 129
shot shot-129.png
dump 1003
type 1002 101,102
click 1
dialog 130
shot shot-130.png
dump 1001
dump 1003
dump 1004
dump 1006
tick 1006 1 1
tick 1006 6 1
click 1
answer yes
answer ok
shot shot-merged.png
dump 1006
click 2
)";

class Secrets : public ::testing::Test {
  protected:
    void SetUp() override {
        CDatabase setup;
        setup.OpenEx(db_.ConnectString());
        plan_ = SeedBank(setup, {.guests = 3, .postingsPerGuest = 4}, 13);
        InstallStepFaults(db_);
        secret_ = Format("kvRel5ecret%dZq", static_cast<int>(getpid()));
        // The connection without the test server's own login: the module adds its login and
        // password (a role of this test's on PostgreSQL; SQLite takes no login and ignores both).
        connect_ =
            std::regex_replace(db_.ConnectString(), std::regex("(Username|Password)=[^;]*;"), "");
        if (db_.backend() == kvtest::Backend::PostgreSQL) {
            role_ = Format("kvrel_%d", static_cast<int>(getpid()));
            db_.Exec(Format("CREATE ROLE %s LOGIN PASSWORD '%s'", role_.c_str(), secret_.c_str()));
            db_.Exec(
                Format("GRANT USAGE ON SCHEMA dbo TO %s; GRANT ALL ON ALL TABLES IN SCHEMA "
                       "dbo TO %s; GRANT ALL ON ALL SEQUENCES IN SCHEMA dbo TO %s",
                       role_.c_str(), role_.c_str(), role_.c_str()));
        }
    }
    void TearDown() override {
        if (role_.empty()) return;
        db_.Exec("DROP OWNED BY " + role_);
        kvtest::OpenNativePostgres("postgres")->Exec("DROP ROLE " + role_);
    }

    struct Run {
        int status = -1;
        std::string out, err;
    };

    // kolvisar-host in a folder of its own, everything it may write pointed there.
    Run Host(const std::map<std::string, std::string>& settingsEnv) {
        const std::string home = sandbox_ / "home";
        for (const char* d :
             {"home", "home/.config", "home/.cache", "home/.local/share", "runtime", "tmp", "work"})
            std::filesystem::create_directories(sandbox_ / d);
        chmod((sandbox_ / "runtime").c_str(), 0700);
        std::ofstream(sandbox_ / "walk.txt") << kWalk;
        std::map<std::string, std::string> env = {
            {"HOME", home},
            {"XDG_CONFIG_HOME", home + "/.config"},
            {"XDG_CACHE_HOME", home + "/.cache"},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_RUNTIME_DIR", sandbox_ / "runtime"},
            {"TMPDIR", sandbox_ / "tmp"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"KOLVISAR_TRACE", "1"},
            {"KOLVISAR_TRACE_ODBC", "1"},
            {"KOLVISAR_SETTINGS", ""},
            {"KOLVISAR_DSN", ""},
            {"KOLVISAR_CONNECT", ""},
            {"KOLVISAR_UID", ""},
            {"KOLVISAR_PWD", ""},
        };
        for (const auto& [k, v] : settingsEnv) env[k] = v;
        int32_t company = 0;
        for (const BankTarget& t : plan_.targets)
            if (t.kind == 2) company = t.acct;
        Child host({KOLVISAR_HOST_PROGRAM, "--library", KOLVISAR_MODULE_LIBRARY, "--acct",
                    std::to_string(company), "--type", "2", "--folio", "A", "--clerk", "收银",
                    "--date", "2024-03-15", "--script", sandbox_ / "walk.txt"},
                   env, sandbox_ / "work");
        Run r;
        for (auto line = host.ReadLine(120s); line; line = host.ReadLine(120s))
            r.out += *line + "\n";
        r.status = host.Wait();
        r.err = host.Err();
        return r;
    }

    // Where the secret is found: the output, the trace, or a file of the sandbox (but `allowed`).
    std::vector<std::string> Leaks(const Run& r, const std::string& allowed = "") {
        std::vector<std::string> found;
        std::string wide;  // UTF-16LE, as a Qt text in memory or a Windows-style file holds it
        for (char c : secret_) wide += std::string{c, '\0'};
        auto holds = [&](const std::string& text) {
            return text.find(secret_) != std::string::npos || text.find(wide) != std::string::npos;
        };
        if (holds(r.out)) found.push_back("stdout");
        if (holds(r.err)) found.push_back("stderr");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox_.path())) {
            if (!entry.is_regular_file() || entry.path() == allowed) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream os;
            os << in.rdbuf();
            if (holds(os.str())) found.push_back(entry.path().string());
        }
        return found;
    }

    void ExpectTheWalkRan(const Run& r, const char* outcome) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("message: ") + outcome), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("kolvisar: odbc"), std::string::npos) << "no call trace";
        for (const char* shot : {"shot-129.png", "shot-130.png", "shot-merged.png"})
            EXPECT_TRUE(std::filesystem::exists(sandbox_ / ("work/" + std::string(shot))) ||
                        std::filesystem::exists(sandbox_ / shot))
                << shot;
    }

    std::map<std::string, std::string> FromEnvironment() const {
        std::map<std::string, std::string> env = {{"KOLVISAR_CONNECT", connect_},
                                                  {"KOLVISAR_PWD", secret_}};
        if (!role_.empty()) env["KOLVISAR_UID"] = role_;
        return env;
    }

    kvtest::TestDatabase db_;
    ScratchDir sandbox_;
    BankPlan plan_;
    std::string secret_, connect_, role_;
};

TEST_F(Secrets, PasswordFromTheEnvironmentIsInNothingTheExportWrites) {
    Run merged = Host(FromEnvironment());
    ExpectTheWalkRan(merged, "合帐成功!");
    EXPECT_EQ(Leaks(merged), std::vector<std::string>{});

    // A merge that fails, its diagnostics on the trace: the server ends the connection, or a
    // statement fails.
    FaultAtStep(db_, 3,
                db_.backend() == kvtest::Backend::PostgreSQL ? Fault::Terminate : Fault::Raise);
    Run failed = Host(FromEnvironment());
    ExpectTheWalkRan(failed, "合帐失败!");
    EXPECT_NE(failed.err.find("merge failed"), std::string::npos) << failed.err;
    EXPECT_EQ(Leaks(failed), std::vector<std::string>{});
}

TEST_F(Secrets, PasswordFromTheSettingsFileIsInNothingElse) {
    const std::string file = sandbox_ / "home/.config/kolvisar/kolvisar.conf";
    std::string text = "connect = " + connect_ + "\npwd = " + secret_ + "\ntrace = on\n";
    if (!role_.empty()) text += "uid = " + role_ + "\n";
    kvtest::WriteFile(file, text, 0600);
    Run r = Host({});
    ExpectTheWalkRan(r, "合帐成功!");
    EXPECT_EQ(Leaks(r, file), std::vector<std::string>{});
    EXPECT_EQ(Leaks(r), std::vector<std::string>{file}) << "the search does not see the file";
}

// A password written into the connection string itself, in each form the driver manager takes
// as the password: the failed connection is reported without it.
struct PasswordForm {
    const char* name;
    const char* before;  // around the password
    const char* after;
    const char* open = nullptr;  // a fault not mended yet: the form is skipped
};

// The case's name in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const PasswordForm& c, std::ostream* os) {
    *os << c.name;
}
const PasswordForm kForms[] = {
    {"Plain", "PWD=", ";"},
    {"LowerCaseLast", "pwd=", ""},
    {"BlankBeforeTheKey", " Password=", ";"},
    {"Braced", "PWD={", "};"},
    {"BracedLast", "PASSWORD={", "}"},
    {"AfterAnEmptyAttribute", ";PWD=", ";"},
    {"BlankBeforeTheEqualsSign", "PWD =", ";"},
    {"LongKeyBlankBeforeTheEqualsSign", "PASSWORD =", ";"},
    {"LibpqOptionOfTheDriver", "pqopt={sslmode=disable password=", "};"},
};

class SecretForms : public Secrets, public ::testing::WithParamInterface<PasswordForm> {};

TEST_P(SecretForms, PasswordInsideTheConnectionStringIsHidden) {
    const PasswordForm& f = GetParam();
    if (f.open) GTEST_SKIP() << "open: " << f.open;
    const std::string connect =
        Format("Driver=%s;Servername=127.0.0.1;Port=1;Database=none;UID=u;%s%s%s",
               KOLVISAR_PG_ODBC_DRIVER, f.before, secret_.c_str(), f.after);
    Run r = Host({{"KOLVISAR_CONNECT", connect}});
    EXPECT_NE(r.err.find("cannot connect"), std::string::npos) << r.err;
    EXPECT_EQ(Leaks(r), std::vector<std::string>{}) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Reliability, SecretForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvrel
