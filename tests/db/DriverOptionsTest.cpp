// The options the layer adds for the driver a connection string reaches: psqlODBC's pqopt with
// the network limits (keeping every other libpq option) and no log files, sqliteodbc's busy
// timeout within the lock limit; for a data source, its driver and options as odbc.ini and
// odbcinst.ini give them.
#include "platform/db/DriverOptions.h"

#include "platform/db/Exception.h"

#include <gtest/gtest.h>

#include "tests/module/Env.h"

namespace {

const std::string kNet =
    "keepalives=1 keepalives_idle=15 keepalives_interval=5 keepalives_count=3 "
    "tcp_user_timeout=30000";
const std::string kConnectTimeout = "connect_timeout=10 ";

TEST(DriverOptions, EachRecognisedDriverGetsItsLimits) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const Case cases[] = {
        {"psqlODBC by path", "Driver=/usr/lib/odbc/psqlodbca.so;Servername=h;",
         "Driver=/usr/lib/odbc/psqlodbca.so;Servername=h;Protocol=7.4-1;pqopt={" + kConnectTimeout +
             kNet + "};CommLog=0;Debug=0;"},
        {"its own libpq options kept, ours replacing the same keywords; its own logs",
         "Driver=/x/psqlodbcw.so;Protocol=7.4;PQOPT={sslmode=require keepalives = 0 "
         "application_name='a b' connect_timeout=3};commlog=1;B2=1",
         "Driver=/x/psqlodbcw.so;Protocol=7.4;PQOPT={sslmode=require application_name='a b' "
         "connect_timeout=3 " +
             kNet + "};commlog=1;B2=1;"},
        {"several servers: only one that takes writes",
         "Driver=/x/psqlodbca.so;Servername=h1,h2;Port=5432;",
         "Driver=/x/psqlodbca.so;Servername=h1,h2;Port=5432;Protocol=7.4-1;pqopt={" +
             kConnectTimeout + "target_session_attrs=read-write " + kNet + "};CommLog=0;Debug=0;"},
        {"several servers with a session kind of their own",
         "Driver=/x/psqlodbca.so;Server=h1,h2;pqopt={target_session_attrs=primary};",
         "Driver=/x/psqlodbca.so;Server=h1,h2;pqopt={target_session_attrs=primary " +
             kConnectTimeout + kNet + "};Protocol=7.4-1;CommLog=0;Debug=0;"},
        {"a Port list moves into pqopt, which the driver passes whole",
         "Driver=/x/psqlodbca.so;Servername=10.0.0.1,10.0.0.2,10.0.0.3;Port=5432,5433,6432;",
         "Driver=/x/psqlodbca.so;Servername=10.0.0.1,10.0.0.2,10.0.0.3;Protocol=7.4-1;pqopt={" +
             kConnectTimeout + "target_session_attrs=read-write " + kNet +
             " port=5432,5433,6432};CommLog=0;Debug=0;"},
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
              "DSN=hotel;UID=u;pqopt={sslmode=disable " + kConnectTimeout + kNet +
                  "};CommLog=0;Debug=0;");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=logged"),
              "DSN=logged;pqopt={" + kConnectTimeout + kNet + "};Debug=0;");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=local"), "DSN=local;Timeout=200;");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=other"), "DSN=other");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=nosuch"), "DSN=nosuch");
}

// A data source naming several servers: a Port list the driver passes whole stays; a longer one,
// which the driver would cut to its first 9 characters and reach the wrong ports, is refused
// with what to write instead, as is a connection string's list over a data source's own Port.
TEST(DriverOptions, PortListsTheDriverWouldCutAreRefused) {
    kvtest::TempDir dir;
    kvtest::WriteFile(dir / "odbc.ini",
                      "[pair]\nDriver = /x/psqlodbca.so\nServername = a,b\nPort = 5432,5433\n"
                      "[three]\nDriver = /x/psqlodbca.so\nServername = a,b,c\n"
                      "Port = 5432,5433,5434\n",
                      0600);
    kvtest::ScopedEnv env;
    env.Set("ODBCINI", dir / "odbc.ini");
    EXPECT_EQ(kv::db::WithDriverOptions("DSN=pair"), "DSN=pair;pqopt={" + kConnectTimeout +
                                                         "target_session_attrs=read-write " + kNet +
                                                         "};CommLog=0;Debug=0;");
    for (const char* connect : {"DSN=three", "DSN=pair;Port=6432,6433"}) {
        SCOPED_TRACE(connect);
        try {
            kv::db::WithDriverOptions(connect);
            ADD_FAILURE() << "accepted";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.SqlState(), "HY024");
            EXPECT_NE(e.Records()[0].message.find("pqopt as port="), std::string::npos) << e.what();
        }
    }
}

}  // namespace

// The servers a psqlODBC connection reaches, as libpq is given them: the layer finds its
// connection's socket among those connected to one of them.
TEST(DriverOptions, TheServersOfAConnectionAreTheOnesLibpqIsGiven) {
    kvtest::TempDir dir;
    kvtest::WriteFile(dir / "odbc.ini",
                      "[pair]\nDriver = /x/psqlodbca.so\nServername = db1,db2\n"
                      "pqopt = port=5432,6432\n",
                      0600);
    kvtest::ScopedEnv env;
    env.Set("ODBCINI", dir / "odbc.ini");
    struct Case {
        const char* connect;
        bool psqlOdbc;
        std::vector<std::string> hosts, ports;
    };
    const Case cases[] = {
        {"Driver=/x/psqlodbca.so;Servername=127.0.0.1;Port=5433;", true, {"127.0.0.1"}, {"5433"}},
        {"Driver=/x/psqlodbca.so;Servername=a, b;Port=5432,5433;",
         true,
         {"a", "b"},
         {"5432", "5433"}},
        {"DSN=pair", true, {"db1", "db2"}, {"5432", "6432"}},
        {"Driver=/x/psqlodbca.so;Server=h;pqopt={hostaddr=10.0.0.7 port='6543'};",
         true,
         {"10.0.0.7"},
         {"6543"}},
        {"Driver=/x/psqlodbca.so;Database=hotel;", true, {}, {}},
        {"Driver=/x/libsqlite3odbc.so;Database=/h.db;", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect);
        const kv::db::NamedServers servers =
            kv::db::ServersOf(kv::db::WithDriverOptions(c.connect));
        EXPECT_EQ(servers.psqlOdbc, c.psqlOdbc);
        EXPECT_EQ(servers.hosts, c.hosts);
        EXPECT_EQ(servers.ports, c.ports);
    }
}

// unixODBC's Threading level, as the driver manager reads it: the named driver's own entry,
// else the [ODBC] section's; a driver given by its library path has only the latter. (unixODBC
// keeps what it read of the ini files for 20 s: each entry is read once here.)
TEST(DriverOptions, TheThreadingLevelIsTheDriverManagers) {
    kvtest::TempDir dir;
    kvtest::ScopedEnv env;
    env.Set("ODBCSYSINI", dir.path()).Unset("ODBCINSTINI");
    kvtest::WriteFile(dir / "odbcinst.ini",
                      "[ODBC]\nThreading = 3\n[PG Test]\nDriver = /x/psqlodbca.so\nThreading = 1\n"
                      "[PG Other]\nDriver = /x/psqlodbca.so\n",
                      0600);
    EXPECT_EQ(kv::db::ThreadingLevel("Driver=PG Test;"), 1);
    EXPECT_EQ(kv::db::ThreadingLevel("Driver=PG Other;"), 3);
    EXPECT_EQ(kv::db::ThreadingLevel("Driver=/x/psqlodbca.so;"), 3);
}
