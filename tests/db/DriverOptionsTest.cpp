// The options the layer adds for the driver a connection string reaches: psqlODBC's pqopt with
// the network limits (keeping every other libpq option) and no log files, sqliteodbc's busy
// timeout within the lock limit; for a data source, its driver and options as odbc.ini and
// odbcinst.ini give them.
#include "platform/db/DriverOptions.h"

#include <gtest/gtest.h>

#include "tests/module/Env.h"

namespace {

const std::string kNet =
    "keepalives=1 keepalives_idle=15 keepalives_interval=5 keepalives_count=3 "
    "tcp_user_timeout=30000";

TEST(DriverOptions, EachRecognisedDriverGetsItsLimits) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"psqlODBC by path", "Driver=/usr/lib/odbc/psqlodbca.so;Servername=h;",
         "Driver=/usr/lib/odbc/psqlodbca.so;Servername=h;Protocol=7.4-1;pqopt={" + kNet +
             "};CommLog=0;Debug=0;"},
        {"its own libpq options kept, ours replacing the same keywords; its own logs",
         "Driver=/x/psqlodbcw.so;Protocol=7.4;PQOPT={sslmode=require keepalives = 0 "
         "application_name='a b'};commlog=1;B2=1",
         "Driver=/x/psqlodbcw.so;Protocol=7.4;PQOPT={sslmode=require application_name='a b' " +
             kNet + "};commlog=1;B2=1;"},
        {"sqliteodbc: a longer busy timeout is cut to half the lock limit",
         "Driver=/x/libsqlite3odbc.so;Database=/h.db;Timeout=100000",
         "Driver=/x/libsqlite3odbc.so;Database=/h.db;Timeout=7500;"},
        {"sqliteodbc: a shorter one stays", "Driver=/x/libsqlite3odbc.so;timeout=100;",
         "Driver=/x/libsqlite3odbc.so;timeout=100;"},
        {"sqliteodbc: none given", "Driver=/x/libsqlite3odbc.so;Database=/h.db",
         "Driver=/x/libsqlite3odbc.so;Database=/h.db;Timeout=7500;"},
        {"a driver the layer does not know", "Driver=/x/libtdsodbc.so;Server=s;Timeout=5",
         "Driver=/x/libtdsodbc.so;Server=s;Timeout=5"},
    };
    kvtest::ScopedEnv env;
    env.Unset("KOLVISAR_LOCK_WAIT_MS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kv::db::WithDriverOptions(c.in), c.out);
    }
}

// A data source reaches its driver through odbc.ini, by path or by a driver name that
// odbcinst.ini resolves; its own pqopt is kept under ours.
TEST(DriverOptions, DataSourcesAreResolvedThroughTheIniFiles) {
    kvtest::TempDir dir;
    kvtest::WriteFile(dir / "odbcinst.ini",
                      "[PG Test]\nDriver = /x/psqlodbca.so\nCommLog = 1\nDebug = 1\n", 0600);
    kvtest::WriteFile(dir / "odbc.ini",
                      "[hotel]\nDriver = PG Test\nServername = h\npqopt = sslmode=disable\n"
                      "[logged]\nDriver = PG Test\nCommLog = 1\n"
                      "[local]\nDriver = /x/libsqlite3odbc.so\nDatabase = /h.db\nTimeout = 90000\n"
                      "[other]\nDriver = /x/libtdsodbc.so\n",
                      0600);
    kvtest::ScopedEnv env;
    env.Set("ODBCSYSINI", dir.path()).Set("ODBCINI", dir / "odbc.ini").Unset("ODBCINSTINI");
    env.Set("KOLVISAR_LOCK_WAIT_MS", "400");
    // The driver's entry logs everything: not the data source, which says nothing of it.
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=hotel;UID=u"),
              "DSN=hotel;UID=u;pqopt={sslmode=disable " + kNet + "};CommLog=0;Debug=0;");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=logged"), "DSN=logged;pqopt={" + kNet + "};Debug=0;");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=local"), "DSN=local;Timeout=200;");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=other"), "DSN=other");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=nosuch"), "DSN=nosuch");
}

}  // namespace
