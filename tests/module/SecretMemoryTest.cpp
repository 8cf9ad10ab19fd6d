// The password in memory: with both connections of a call open, the module's memory holds it no
// more often than the drivers hold it for a connection of their own (on SQLite not at all: the
// driver keeps none). Counted by reading the process's own memory (/proc/self/mem) for it, every
// readable mapping but the calling thread's stack (where the drivers leave their dead frames;
// the module keeps no password in a stack buffer it does not wipe). The test never holds the
// password in the clear but in stack buffers wiped at once: it is generated masked.
#include <fcntl.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "module/Export.h"
#include "module/ModuleState.h"
#include "platform/db/Database.h"
#include "platform/db/DriverOptions.h"
#include "tests/module/Env.h"
#include "tests/support/NativeDb.h"
#include "tests/support/TestDatabase.h"

extern char** environ;

namespace {

constexpr unsigned char kMask = 0x5A;

// A password whose bytes the test keeps masked.
class MaskedPassword {
  public:
    MaskedPassword() {
        std::random_device random;
        const char* const letters = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        for (unsigned char& b : masked_)
            b = static_cast<unsigned char>(letters[random() % std::strlen(letters)]) ^ kMask;
    }

    // use(plain) with the password in a buffer of the stack, wiped right after.
    template <class Use>
    void WithPlain(Use use) const {
        char plain[sizeof masked_];
        for (std::size_t i = 0; i < sizeof masked_; ++i)
            plain[i] = static_cast<char>(masked_[i] ^ kMask);
        use(plain, sizeof plain);
        explicit_bzero(plain, sizeof plain);
    }

    // How many times the process's memory holds it, the calling thread's stack left out.
    int CountInMemory() const {
        const std::size_t chunk = 1 << 20, size = sizeof masked_;
        void* mapped =
            mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return -1;
        auto* buffer = static_cast<unsigned char*>(mapped);
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        std::ifstream mapsFile("/proc/self/maps");
        std::stringstream maps;
        maps << mapsFile.rdbuf();
        const int mem = open("/proc/self/mem", O_RDONLY);
        int count = 0;
        std::string line;
        while (std::getline(maps, line)) {
            std::uintptr_t begin = 0, end = 0;
            char perms[5] = {};
            if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
            if (perms[0] != 'r' || line.find("[vvar]") != std::string::npos ||
                line.find("[vsyscall]") != std::string::npos)
                continue;
            if (here >= begin && here < end) continue;  // this thread's stack
            if (begin == reinterpret_cast<std::uintptr_t>(mapped)) continue;
            // Chunks overlapping by the password's length less one byte.
            for (std::uintptr_t at = begin; at < end;) {
                const std::size_t want = std::min<std::uintptr_t>(chunk, end - at);
                const ssize_t got = pread(mem, buffer, want, static_cast<off_t>(at));
                if (got <= 0) break;
                for (std::size_t i = 0; i + size <= static_cast<std::size_t>(got); ++i) {
                    std::size_t j = 0;
                    while (j < size && (buffer[i + j] ^ kMask) == masked_[j]) ++j;
                    count += j == size;
                }
                explicit_bzero(buffer, static_cast<std::size_t>(got));
                if (static_cast<std::size_t>(got) < want || at + got >= end) break;
                at += static_cast<std::uintptr_t>(got) - (size - 1);
            }
        }
        close(mem);
        munmap(mapped, chunk);
        return count;
    }

  private:
    unsigned char masked_[24];
};

// write(2) of every piece, in turn.
void WriteAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

class SecretMemoryTest : public testing::Test {
  protected:
    SecretMemoryTest() {
        env.CleanSettings(dir / "config");
        db.Exec("INSERT INTO gstprofile (acct) VALUES (1)");
        // The connection without the test server's own login: the module adds its own.
        connect =
            std::regex_replace(db.ConnectString(), std::regex("(Username|Password)=[^;]*;"), "");
    }
    ~SecretMemoryTest() override {
        for (const std::string& role : roles) {
            try {
                db.Exec("DROP OWNED BY " + role);
                kvtest::OpenNativePostgres("postgres")->Exec("DROP ROLE " + role);
            } catch (...) {
            }
        }
    }

    // On PostgreSQL a login of the test's with this password, made by psql so that the
    // password never passes through a text of this process but a wiped buffer.
    std::string Login(const MaskedPassword& password) {
        const std::string role =
            "kvt_mem" + std::to_string(getpid()) + "_" + std::to_string(roles.size());
        if (db.backend() != kvtest::Backend::PostgreSQL) return role;
        const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
        int in[2];
        if (pipe(in) != 0) return role;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        setenv("PGPASSWORD", pg.password.c_str(), 1);
        const std::string database = db.Name();
        const char* argv[] = {"psql",
                              "-q",
                              "-X",
                              "-v",
                              "ON_ERROR_STOP=1",
                              "-h",
                              pg.host.c_str(),
                              "-p",
                              pg.port.c_str(),
                              "-U",
                              pg.user.c_str(),
                              "-d",
                              database.c_str(),
                              nullptr};
        pid_t child = 0;
        const int spawned = posix_spawnp(&child, "psql", &actions, nullptr,
                                         const_cast<char* const*>(argv), environ);
        unsetenv("PGPASSWORD");
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        const std::string head = "CREATE ROLE " + role + " LOGIN PASSWORD '";
        WriteAll(in[1], head.data(), head.size());
        password.WithPlain(
            [&](const char* plain, std::size_t size) { WriteAll(in[1], plain, size); });
        WriteAll(in[1], "';\n", 3);
        close(in[1]);
        int status = -1;
        if (spawned == 0) waitpid(child, &status, 0);
        EXPECT_EQ(status, 0) << "psql could not make the login";
        roles.push_back(role);
        db.Exec("GRANT USAGE ON SCHEMA dbo TO " + role +
                "; GRANT SELECT, INSERT, UPDATE ON ALL "
                "TABLES IN SCHEMA dbo TO " +
                role);
        return role;
    }

    // The copies the driver manager and the driver keep of the password of a connection opened
    // natively (ODBC) with the connection string the module sends, and left open.
    int DriversCopies(const MaskedPassword& password, const std::string& role) {
        const std::string shown = kv::db::WithDriverOptions(connect + "UID=" + role + ";");
        char text[2048];
        int copies = -1;
        SQLHENV envHandle = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &envHandle);
        SQLSetEnvAttr(envHandle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                      0);
        SQLAllocHandle(SQL_HANDLE_DBC, envHandle, &dbc);
        password.WithPlain([&](const char* plain, std::size_t size) {
            std::size_t n = shown.size();
            std::memcpy(text, shown.data(), n);
            std::memcpy(text + n, "PWD=", 4);
            std::memcpy(text + n + 4, plain, size);
            std::memcpy(text + n + 4 + size, ";", 2);
        });
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text), SQL_NTS, out,
                             sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        explicit_bzero(text, sizeof text);
        explicit_bzero(out, sizeof out);
        if (SQL_SUCCEEDED(rc)) copies = password.CountInMemory();
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, envHandle);
        return copies;
    }

    kvtest::TestDatabase db;
    kvtest::TempDir dir;
    kvtest::ScopedEnv env;
    std::string connect;
    std::vector<std::string> roles;
};

// Under AddressSanitizer the process reserves terabytes of shadow and allocator space: reading
// all of it would take hours, and the normal run counts the same copies.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(SecretMemoryTest, OnceConnectedTheModuleHoldsThePasswordNoMoreThanTheDriversDo) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory is too large to read";
    const MaskedPassword theirs, ours;
    const int drivers = DriversCopies(theirs, Login(theirs));
    ASSERT_GE(drivers, 0) << "the native connection failed";

    // The password in the settings file (mode 600), the login too.
    const std::string role = Login(ours);
    const std::string file = dir / "secret.conf";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string head = "uid = " + role + "\npwd = ";
    WriteAll(fd, head.data(), head.size());
    ours.WithPlain([&](const char* plain, std::size_t size) { WriteAll(fd, plain, size); });
    WriteAll(fd, "\n", 1);
    close(fd);
    env.Set("KOLVISAR_SETTINGS", file).Set("KOLVISAR_CONNECT", connect);

    kv::module::ExportArguments args;
    args.targetAcct = 1;
    int held = -1;
    kv::module::RunExport(args, [&] {
        ASSERT_TRUE(UpdateDb() && UpdateDb()->IsOpen() && QueryDb() && QueryDb()->IsOpen());
        held = ours.CountInMemory();
    });
    EXPECT_GE(held, 0) << "the export's dialogs were never reached";
    // Two connections of the module's: at most what the drivers keep for two.
    EXPECT_LE(held, 2 * drivers) << "the drivers keep " << drivers << " for a connection";
}

}  // namespace
