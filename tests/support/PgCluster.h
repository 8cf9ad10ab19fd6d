// PostgreSQL servers of a test's own, for faults that must reach no other test: a cluster on
// 127.0.0.1 that the test starts, stops, restarts (fast or immediate), whose sessions it ends;
// a streaming standby of it, synchronous, that it promotes; the standby's WAL receiver it can
// freeze (SIGSTOP) and end; an old primary it brings back as a read-only standby; and Debian's
// pgbouncer in front of a cluster, in session or transaction mode.
//
// Cheap to start: every cluster is a copy of one data folder made once per build folder (initdb,
// then fsync off, small buffers, no autovacuum), on a port of its own. The login is a password
// (SCRAM) made for the template, as ./run's server has one. When the tests run as root the
// servers run as the postgres account, which owns their folders.
//
// Errors: every step that fails throws std::runtime_error with the command's output.
// Thread use: any thread, one call at a time per object.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/NativeDb.h"
#include "tests/support/TestDatabase.h"

namespace kvtest {

class PgCluster {
  public:
    // A new cluster from the template, not yet started.
    PgCluster();
    // Stops the server (immediate) and removes its folder.
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // A streaming standby of `primary` (pg_basebackup), started and streaming. With
    // synchronous, the primary's commits wait for its reply (synchronous_standby_names).
    static std::unique_ptr<PgCluster> StandbyOf(PgCluster& primary, bool synchronous);

    void Start();
    // mode: "fast" or "immediate" (pg_ctl -m).
    void Stop(const char* mode = "fast");
    void Restart(const char* mode = "fast");
    // pg_ctl promote, and waits until the server takes writes.
    void Promote();
    // Brings a stopped old primary back as a standby of `primary` (standby.signal): it comes up
    // read-only, whatever its own WAL holds.
    void StartAsStandbyOf(PgCluster& primary);
    bool Running() const { return running_; }

    int Port() const { return port_; }
    const PgServer& Server() const { return server_; }
    // Native access to a database of this server.
    std::unique_ptr<NativeDb> Native(const std::string& dbname = "postgres") const;
    // Ends every session of `dbname` but the caller's own (pg_terminate_backend); returns how
    // many it ended.
    int TerminateSessions(const std::string& dbname);
    // Freezes the whole server with SIGSTOP: the postmaster and every process of it, as storage
    // that stops answering, a paused virtual machine or a swapping host do (the kernel still
    // acknowledges every packet). Thaw wakes them (SIGCONT); the destructor thaws first.
    void Freeze();
    void Thaw();
    bool Frozen() const { return !frozen_.empty(); }
    // The process of this standby's WAL receiver; 0 when none runs.
    int WalReceiverPid();
    // Until the primary reports this standby streaming (and synchronous, when it is).
    void WaitStreaming(PgCluster& standby);
    // The process ids of sessions of `dbname` that wait for the synchronous standby's reply.
    std::vector<int> SessionsWaitingForTheStandby(const std::string& dbname);

    const std::string& Folder() const { return folder_; }

  private:
    void PgCtl(const std::vector<std::string>& args);
    std::string folder_, data_;
    std::string name_;  // application_name as a standby
    int port_ = 0;
    PgServer server_;
    bool running_ = false;
    std::vector<pid_t> frozen_;  // postmaster first
};

// Debian's pgbouncer in front of `server`, on a port of its own. pool_mode `mode` ("session"
// or "transaction"), `poolSize` server connections per database and user, query_wait_timeout
// `queryWaitSeconds` (a client waiting longer for a server connection is refused).
class PgBouncer {
  public:
    PgBouncer(const PgServer& server, const std::string& mode, int poolSize,
              int queryWaitSeconds = 5);
    ~PgBouncer();  // stops it
    PgBouncer(const PgBouncer&) = delete;
    PgBouncer& operator=(const PgBouncer&) = delete;

    int Port() const { return port_; }
    // The server as a client sees it: pgbouncer's port, the same login.
    PgServer Server() const;

  private:
    void Stop() noexcept;
    std::string folder_;
    int port_ = 0;
    pid_t pid_ = -1;
    PgServer server_;
};

// Debian's pg_auto_failover: a monitor and two nodes (pg_autoctl), the second a synchronous
// standby of the first, on 127.0.0.1 and ports of their own; only for ./run test --ha. The
// nodes trust connections from 127.0.0.1 (pg_autoctl --auth trust): the formation lives for one
// test, on ports nothing else knows.
class PgAutoFailover {
  public:
    // Creates and runs the formation; returns once it has a primary and a secondary.
    PgAutoFailover();
    ~PgAutoFailover();  // stops every pg_autoctl (and so its server), removes the folder
    PgAutoFailover(const PgAutoFailover&) = delete;
    PgAutoFailover& operator=(const PgAutoFailover&) = delete;

    // The two nodes, in the order they were made (the first is the primary at the start).
    const std::vector<PgServer>& Nodes() const { return nodes_; }
    // The node that takes writes now.
    PgServer Primary() const;
    // pg_autoctl perform failover: the secondary is promoted, the old primary demoted to a
    // secondary; returns when the monitor reports both.
    void PerformFailover();

  private:
    std::string Autoctl(const std::vector<std::string>& args);
    void Teardown() noexcept;
    std::string folder_;
    std::vector<PgServer> nodes_;
    std::vector<pid_t> services_;
};

// A psqlODBC connection string for `dbname` on the servers `servers` in this order (libpq tries
// them in turn): Servername=h1,h2 and Port=p1,p2, as a hotel writes it; the login of the first.
std::string PsqlOdbcConnectString(const std::vector<PgServer>& servers, const std::string& dbname);

// A free TCP port on 127.0.0.1 (the kernel's choice, at the time of the call).
int FreePort();

}  // namespace kvtest
