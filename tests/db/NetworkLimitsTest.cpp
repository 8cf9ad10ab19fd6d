// The limits are in effect on a real PostgreSQL connection: the client's own socket to the
// server carries the TCP keepalive and user timeout options (read back with getsockopt), and
// the session its lock timeout; for a connection string naming the driver and for a data source
// in odbc.ini with libpq options of its own.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <optional>
#include <regex>

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "tests/module/Env.h"
#include "tests/support/TestDatabase.h"

namespace {

std::string Value(CDatabase& db, const std::string& sql) {
    CRecordset rs(&db);
    rs.Open(CRecordset::snapshot, sql.c_str());
    std::string v;
    rs.GetFieldValue("v", v);
    return v;
}

int Port(const sockaddr_storage& address) {
    return address.ss_family == AF_INET
               ? ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port)
               : ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

// This process's TCP socket whose local port is the one the server sees for the connection.
std::optional<int> SocketOf(CDatabase& db) {
    const int clientPort = std::stoi(Value(db, "SELECT inet_client_port() AS v"));
    DIR* fds = opendir("/proc/self/fd");
    std::optional<int> found;
    while (dirent* e = readdir(fds)) {
        const int fd = std::atoi(e->d_name);
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        if (fd <= 2 || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
        if ((local.ss_family == AF_INET || local.ss_family == AF_INET6) &&
            Port(local) == clientPort)
            found = fd;
    }
    closedir(fds);
    return found;
}

int Option(int fd, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    EXPECT_EQ(getsockopt(fd, level, name, &value, &len), 0);
    return value;
}

void ExpectLimits(CDatabase& db) {
    std::optional<int> fd = SocketOf(db);
    ASSERT_TRUE(fd) << "no socket of this process is the connection's";
    EXPECT_EQ(Option(*fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(Option(*fd, IPPROTO_TCP, TCP_KEEPIDLE), 15);
    EXPECT_EQ(Option(*fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(Option(*fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    EXPECT_EQ(Option(*fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
    // The lock and time limits are the transaction's, from its first statement on; a statement
    // outside a transaction runs in one of its own with them. The session keeps none of them
    // (its reset values are the server's): a pooler's other clients would find them on its
    // server connection.
    const auto limits = [&] {
        return Value(db,
                     "SELECT current_setting('lock_timeout') || ' ' || "
                     "current_setting('statement_timeout') || ' ' || "
                     "(SELECT string_agg(reset_val, ' ' ORDER BY name) FROM pg_settings "
                     "WHERE name IN ('lock_timeout', 'statement_timeout')) AS v");
    };
    EXPECT_EQ(limits(), "15s 0 0 0");
    {
        kv::db::Transaction write(db);
        EXPECT_EQ(limits(), "15s 1min 0 0");
    }
    db.SetQueryTimeout(300);
    {
        kv::db::ReadTransaction read(db);
        EXPECT_TRUE(db.InTransaction());
        EXPECT_EQ(limits(), "15s 5min 0 0");
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(limits(), "15s 5min 0 0");
}

class NetworkLimits : public ::testing::Test {
  protected:
    void SetUp() override {
        if (db_.backend() != kvtest::Backend::PostgreSQL)
            GTEST_SKIP() << "SQLite has no network connection";
        env_.Unset("KOLVISAR_LOCK_WAIT_MS").Unset("KOLVISAR_STATEMENT_TIMEOUT_MS");
    }
    kvtest::TestDatabase db_;
    kvtest::ScopedEnv env_;
};

TEST_F(NetworkLimits, AConnectionStringNamingTheDriver) {
    CDatabase db;
    ASSERT_TRUE(db.OpenEx(db_.ConnectString()));
    ExpectLimits(db);
}

TEST_F(NetworkLimits, ADataSourceWithLibpqOptionsOfItsOwn) {
    kvtest::TempDir dir;
    // The data source's attributes are the test connection string's, one a line.
    std::string ini = "[kvhotel]\npqopt = application_name=kvdsn keepalives=0\n";
    const std::regex attribute("([^=;]+)=([^;]*);");
    for (std::sregex_iterator it(db_.ConnectString().begin(), db_.ConnectString().end(), attribute),
         end;
         it != end; ++it)
        ini += (*it)[1].str() + " = " + (*it)[2].str() + "\n";
    kvtest::WriteFile(dir / "odbc.ini", ini, 0600);
    env_.Set("ODBCINI", dir / "odbc.ini");
    CDatabase db;
    ASSERT_TRUE(db.OpenEx("DSN=kvhotel;"));
    ExpectLimits(db);
    EXPECT_EQ(Value(db, "SELECT current_setting('application_name') AS v"), "kvdsn");
}

}  // namespace
