/*
 * Runs real PostgreSQL servers for tests out of temporary folders: single clusters, streaming
 * standbys, a pgbouncer in front of a server and a pg_auto_failover formation. A cluster starts as
 * a copy of a template data folder that initdb fills once, so its user and password are the
 * template's. Programs are launched through Spawn, and Run adds the wait for the exit code; files
 * a server must read are handed over with Own. Readiness is polled with WaitFor, which takes an
 * exception as "not yet". Constructors that fail clean up themselves, because their destructors
 * will not run.
 */
#include "tests/support/PgCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kvtest {

namespace {

using namespace std::chrono_literals;

const char* const kUser = "kolvisar";

bool AsRoot() {
    return geteuid() == 0;
}

// The account the servers run as: postgres when the tests run as root (the server refuses root).
const passwd* ServerAccount() {
    // Null means that no account is switched: Own then does nothing and Spawn keeps the tests' own
    // user.
    if (!AsRoot()) return nullptr;
    const passwd* pw = getpwnam("postgres");
    if (!pw) throw std::runtime_error("no postgres account to run the test servers as");
    return pw;
}

void Own(const std::string& path) {
    if (const passwd* pw = ServerAccount())
        if (chown(path.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("cannot give " + path + " to postgres");
}

std::string PgBin() {
    std::string best;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
        const std::string bin = e.path().string() + "/bin";
        // The greatest path in text order wins, so of .../15/bin and .../16/bin it is the second.
        // Folders without pg_ctl, such as a client-only installation, are passed over.
        if (std::filesystem::exists(bin + "/pg_ctl") && bin > best) best = bin;
    }
    if (best.empty()) throw std::runtime_error("no PostgreSQL server installed");
    return best;
}

// Starts args[0] (a path) as the server account, its output into `log`, with `env` added to the
// environment; returns the process. Everything the child needs is made before the fork: the
// tests have threads, and a forked child may only make async-signal-safe calls.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log,
            const std::vector<std::string>& env = {}) {
    const passwd* account = ServerAccount();
    std::vector<gid_t> groups(64);
    uid_t uid = 0;
    gid_t gid = 0;
    if (account) {
        uid = account->pw_uid;
        gid = account->pw_gid;
        int count = static_cast<int>(groups.size());
        // getgrouplist returns a negative value when the groups do not fit into the 64 places. The
        // account then keeps its primary group alone, which is written to groups[0] in either
        // case.
        if (getgrouplist("postgres", gid, groups.data(), &count) < 0) count = 1;
        groups.resize(static_cast<std::size_t>(std::max(count, 1)));
        groups[0] = gid;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& e : env) {
        // The key includes the '=', so "PATH=/x" replaces an inherited "PATH=..." but leaves
        // "PATHEXT=..." alone. Entries must have the form KEY=value.
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(environment, [&](const std::string& x) { return x.rfind(key, 0) == 0; });
        environment.push_back(e);
    }
    // These arrays point into args and environment, so they are filled after environment has its
    // final size; adding to it later could move the strings.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Opened by the test process, so the child can write to it even where the server account could
    // not open it. Output is appended, so repeated runs share one log.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + log);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fd);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec, so standard output and error
        // survive execve while fd itself is closed.
        dup2(fd, 1);
        dup2(fd, 2);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // A process group of its own: a signal meant for the test (ctest's timeout) is not its.
        setpgid(0, 0);
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (account &&
            (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        // _exit leaves out the exit handlers and stream buffers copied from the test process. 127
        // stands for a program that could not be executed and 126 for a failed account switch; Run
        // reports both as a failed command.
        _exit(127);
    }
    close(fd);
    return pid;
}

// The text goes into error messages, so a log that cannot be read gives an empty string and does
// not hide the real failure.
std::string Tail(const std::string& path) {
    std::string text;
    try {
        text = ReadFile(path);
    } catch (const std::exception&) {
    }
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

// Runs the command to its end as the server account; throws with its output when it fails.
void Run(const std::vector<std::string>& args, const std::string& log,
         const std::vector<std::string>& env = {}) {
    const pid_t pid = Spawn(args, log, env);
    int status = 0;
    // A signal handled by the test may interrupt the wait; without the retry, status would be read
    // before the child has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& a : args) command += a + " ";
        throw std::runtime_error("failed: " + command + "\n" + Tail(log));
    }
}

void Append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::app);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string RandomPassword() {
    std::random_device rd;
    const char* const chars = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string out;
    for (int i = 0; i < 20; ++i) out += chars[rd() % 56];
    return out;
}

std::string MakeFolder(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder. PgCluster uses these six
    // characters again for its name.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    chmod(tmpl.c_str(), 0755);
    Own(tmpl);
    return tmpl;
}

// The template data folder of this build folder, made by the first test that needs it (the
// others wait on its lock), and its password.
struct Template {
    std::string data, password;
};
// The static makes this run once per process, and the file lock makes other processes wait until
// the folder is complete. Later calls return the same object without touching the disk.
const Template& TheTemplate() {
    static const Template made = [] {
        // In the temporary folder, which the server account reaches whatever the checkout's
        // permissions; one per build folder.
        const std::string base =
            (std::filesystem::temp_directory_path() /
             ("kolvisar-pg-template-" +
              std::to_string(std::hash<std::string>()(KOLVISAR_BINARY_DIR) % 1000000007)))
                .string();
        // The lock file lies beside the base folder, not in it, because remove_all(base) below
        // would delete it while others wait on it.
        const int lock = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + base + ".lock");
        Template t{base + "/data", ""};
        // A base folder without this file is wiped and made afresh; otherwise the existing data is
        // used as it is.
        if (!std::filesystem::exists(t.data + "/PG_VERSION")) {
            std::filesystem::remove_all(base);
            std::filesystem::create_directories(base);
            chmod(base.c_str(), 0755);
            Own(base);
            const std::string password = RandomPassword();
            const std::string pwfile = base + "/pw";
            {
                std::ofstream out(pwfile);
                out << password << "\n";
            }
            chmod(pwfile.c_str(), 0600);
            // initdb runs as the server account and has to read this file, which is removed once
            // initdb has stored the password.
            Own(pwfile);
            Run({PgBin() + "/initdb", "-D", t.data, "-U", kUser, "--pwfile=" + pwfile,
                 "--auth-host=scram-sha-256", "--auth-local=scram-sha-256", "-E", "UTF8",
                 "--locale=C", "--no-sync"},
                base + "/initdb.log");
            std::filesystem::remove(pwfile);
            // PostgreSQL takes the last of repeated settings, so lines appended here override
            // those that initdb wrote.
            Append(t.data + "/postgresql.conf",
                   "\n# test servers of their own: cheap, and able to stream to a standby\n"
                   "listen_addresses = '127.0.0.1'\nfsync = off\nfull_page_writes = off\n"
                   "shared_buffers = 16MB\nmax_connections = 60\nautovacuum = off\n"
                   "wal_level = replica\nmax_wal_senders = 6\nhot_standby = on\n"
                   "wal_receiver_status_interval = 1s\nlog_min_messages = warning\n");
            // This copy stays with the tests' own user: later test processes find the template
            // ready and read its password from here.
            const std::string pwkept = base + "/password";
            {
                std::ofstream out(pwkept);
                out << password;
            }
            chmod(pwkept.c_str(), 0600);
        }
        t.password = ReadFile(base + "/password");
        flock(lock, LOCK_UN);
        close(lock);
        return t;
    }();
    return made;
}

}  // namespace

// Waits until `what` holds, polling, for at most `limit`.
template <class Check>
void WaitFor(const std::string& what, Check check, std::chrono::milliseconds limit = 60s) {
    // The check runs before the deadline is looked at, so it is made at least once. The limit is
    // tested between checks, so one slow check can exceed it.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            if (check()) return;
        } catch (const std::exception&) {
            // not yet reachable
        }
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("timed out waiting for " + what);
        std::this_thread::sleep_for(50ms);
    }
}

namespace {

// A pass file the server account can read, for a standby's connection to its primary.
std::string PassFile(const std::string& folder, const PgServer& server) {
    const std::string path = folder + "/pgpass";
    {
        std::ofstream out(path);
        // The stars match any host, port and database, which covers replication connections too.
        // Passwords from RandomPassword contain neither ':' nor a backslash, so nothing needs
        // escaping.
        out << "*:*:*:" << server.user << ":" << server.password << "\n";
    }
    // libpq ignores a password file that group or others can access.
    chmod(path.c_str(), 0600);
    Own(path);
    return path;
}

}  // namespace

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed before the return, so another process can take the port before the caller binds it;
// PgCluster::Start and PgBouncer retry for that reason.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(a.sin_port);
}

PgCluster::PgCluster() {
    const Template& t = TheTemplate();
    folder_ = MakeFolder("kvpg-");
    data_ = folder_ + "/data";
    try {
        // Run switches to the server account, so the copy belongs to it, as the server demands of
        // its data folder.
        Run({"/bin/cp", "-a", t.data, data_}, folder_ + "/copy.log");
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        throw;
    }
    // The name has the form s4711_a1B2c3, from the process id and the folder's random ending. A
    // standby gives it as application_name, by which the primary's queries find it.
    name_ = "s" + std::to_string(getpid()) + "_" + folder_.substr(folder_.size() - 6);
    server_ = PgServer{"127.0.0.1", "", kUser, t.password};
}

PgCluster::~PgCluster() {
    // Stopped processes cannot react to the shutdown, and pg_ctl would wait out its 60 s, so they
    // are continued first.
    Thaw();
    try {
        if (running_) PgCtl({"stop", "-m", "immediate"});
    } catch (const std::exception&) {
        // the folder goes anyway
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void PgCluster::PgCtl(const std::vector<std::string>& args) {
    // With -w, pg_ctl returns after the action is complete or 60 s have passed, so a normal return
    // means that the server has started or stopped.
    std::vector<std::string> all = {PgBin() + "/pg_ctl", "-D", data_, "-w", "-t", "60"};
    all.insert(all.end(), args.begin(), args.end());
    Run(all, folder_ + "/pg_ctl.log");
}

void PgCluster::Start() {
    for (int attempt = 0;; ++attempt) {
        // The first attempt keeps the port of an earlier Start, so connection strings that clients
        // and standbys hold stay valid after a Stop. A retry draws a new port. After attempts 0 to
        // 4, five in all, the error goes to the caller.
        if (port_ == 0 || attempt > 0) port_ = FreePort();
        try {
            PgCtl({"-l", folder_ + "/server.log", "-o",
                   "-p " + std::to_string(port_) + " -k " + folder_, "start"});
            break;
        } catch (const std::exception&) {
            // Another test took the port between its choice and the bind: the next.
            if (attempt >= 4) throw;
        }
    }
    server_.port = std::to_string(port_);
    // Set before the wait, so that the destructor also stops a server that started but did not
    // answer in time.
    running_ = true;
    WaitFor("the server at port " + server_.port, [&] { return Native() != nullptr; });
}

void PgCluster::Stop(const char* mode) {
    PgCtl({"stop", "-m", mode});
    // Reached when pg_ctl succeeded; after a failure running_ stays true and the destructor tries
    // again.
    running_ = false;
}

namespace {

// The processes whose parent is `parent` (from /proc/PID/stat).
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process may end between the listing and the read; it is then left out.
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": the command may hold blanks and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

}  // namespace

// SIGSTOP leaves the processes and their sockets in place, so clients meet silence and not a
// closed connection. A second call before Thaw does nothing, and the list in frozen_ is kept.
void PgCluster::Freeze() {
    if (!frozen_.empty()) return;
    std::ifstream pidFile(data_ + "/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0)
        throw std::runtime_error("no postmaster.pid in " + data_);
    // The postmaster first, so that it starts no process once its children are stopped.
    if (kill(postmaster, SIGSTOP) != 0) throw std::runtime_error("cannot stop the postmaster");
    frozen_.push_back(postmaster);
    // A child that ended after the listing cannot be signalled and is not recorded, so Thaw does
    // not signal it later.
    for (pid_t child : ChildrenOf(postmaster))
        if (kill(child, SIGSTOP) == 0) frozen_.push_back(child);
}

void PgCluster::Thaw() {
    // Backwards, so the children run again before the postmaster, which was recorded first.
    for (auto it = frozen_.rbegin(); it != frozen_.rend(); ++it) kill(*it, SIGCONT);
    frozen_.clear();
}

void PgCluster::Restart(const char* mode) {
    // Passes the port of the last Start again, so server_ stays valid. Start must have chosen a
    // port before.
    PgCtl({"restart", "-m", mode, "-l", folder_ + "/server.log", "-o",
           "-p " + std::to_string(port_) + " -k " + folder_});
    running_ = true;
}

void PgCluster::Promote() {
    PgCtl({"promote"});
    // Queries return booleans as "t" or "f". The poll opens a new connection each time, and errors
    // from a server that is still switching count as not yet.
    WaitFor("the promoted server to take writes",
            [&] { return Native()->Scalar("SELECT pg_is_in_recovery()") == "f"; });
}

// Starts this cluster again on its existing data and its old port; nothing is copied from the
// primary. It must be stopped and have been started before. The login in the pass file is its own,
// so both clusters need the same user and password. It returns without waiting for the stream;
// WaitStreaming does that.
void PgCluster::StartAsStandbyOf(PgCluster& primary) {
    const std::string signal = data_ + "/standby.signal";
    // The file stays empty: its presence alone makes the server start as a standby.
    std::ofstream(signal).flush();
    Own(signal);
    // A later primary_conninfo in this file wins over an earlier one, so a cluster can be pointed
    // at a new primary again and again.
    Append(data_ + "/postgresql.auto.conf",
           "primary_conninfo = 'host=127.0.0.1 port=" + std::to_string(primary.port_) +
               " user=" + server_.user + " passfile=" + PassFile(folder_, server_) +
               " application_name=" + name_ + "'\n");
    PgCtl({"-l", folder_ + "/server.log", "-o", "-p " + std::to_string(port_) + " -k " + folder_,
           "start"});
    running_ = true;
}

std::unique_ptr<PgCluster> PgCluster::StandbyOf(PgCluster& primary, bool synchronous) {
    auto standby = std::unique_ptr<PgCluster>(new PgCluster());
    // Its data is the primary's, as of now.
    std::filesystem::remove_all(standby->data_);
    const std::string pass = PassFile(standby->folder_, primary.server_);
    Run({PgBin() + "/pg_basebackup", "-h", "127.0.0.1", "-p", primary.server_.port, "-U",
         primary.server_.user, "-D", standby->data_, "-X", "stream", "-c", "fast", "--no-sync"},
        standby->folder_ + "/basebackup.log", {"PGPASSFILE=" + pass});
    // The roles and their passwords come over with the primary's data, so the login has to follow.
    standby->server_.password = primary.server_.password;
    const std::string signal = standby->data_ + "/standby.signal";
    std::ofstream(signal).flush();
    Own(signal);
    Append(standby->data_ + "/postgresql.auto.conf",
           "primary_conninfo = 'host=127.0.0.1 port=" + primary.server_.port +
               " user=" + primary.server_.user + " passfile=" + pass +
               " application_name=" + standby->name_ + "'\n");
    standby->Start();
    // Set after the backup: pg_basebackup copies postgresql.auto.conf, and the standby would
    // otherwise carry the setting and wait for itself after a promotion. ALTER SYSTEM cannot run
    // in a transaction block, so the reload is sent separately.
    if (synchronous) {
        auto admin = primary.Native();
        admin->Exec("ALTER SYSTEM SET synchronous_standby_names = '" + standby->name_ + "'");
        admin->Exec("SELECT pg_reload_conf()");
    }
    primary.WaitStreaming(*standby);
    // The reload takes effect some time after the call, and until then a commit on the primary
    // does not wait for the standby.
    if (synchronous)
        WaitFor("the standby to be synchronous", [&] {
            return primary.Native()->Scalar(
                       "SELECT sync_state FROM pg_stat_replication WHERE application_name = '" +
                       standby->name_ + "'") == "sync";
        });
    return standby;
}

// Called on the primary, whose pg_stat_replication lists a standby under its application_name.
void PgCluster::WaitStreaming(PgCluster& standby) {
    WaitFor("the standby to stream", [&] {
        return Native()->Scalar("SELECT state FROM pg_stat_replication WHERE application_name = '" +
                                standby.name_ + "'") == "streaming";
    });
}

std::unique_ptr<NativeDb> PgCluster::Native(const std::string& dbname) const {
    return OpenNativePostgres(server_, dbname);
}

int PgCluster::TerminateSessions(const std::string& dbname) {
    // Its own connection is left out, as it would end itself before answering. The count is of
    // sessions signalled; they may take a moment to go. With no session the query still returns
    // "0", so stoi has a number to read.
    return std::stoi(Native()->Scalar(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" + dbname +
        "' AND pid <> pg_backend_pid()"));
}

int PgCluster::WalReceiverPid() {
    // The view has a row on a standby while its receiver process runs; otherwise the empty text
    // becomes 0.
    const std::string pid = Native()->Scalar("SELECT pid FROM pg_stat_wal_receiver");
    return pid.empty() ? 0 : std::stoi(pid);
}

std::vector<int> PgCluster::SessionsWaitingForTheStandby(const std::string& dbname) {
    std::vector<int> out;
    // These sessions have written their commit locally and wait for the standby to confirm it.
    for (const Row& r : Native()->Query(
             "SELECT pid FROM pg_stat_activity WHERE wait_event = 'SyncRep' AND datname = '" +
             dbname + "'"))
        if (r[0]) out.push_back(std::stoi(*r[0]));
    return out;
}

PgBouncer::PgBouncer(const PgServer& server, const std::string& mode, int poolSize,
                     int queryWaitSeconds)
    : server_(server) {
    folder_ = MakeFolder("kvpgb-");
    try {
        const std::string users = folder_ + "/userlist.txt";
        {
            std::ofstream out(users);
            // The password is stored as plain text because pgbouncer needs it for its own SCRAM
            // login at the server.
            out << "\"" << server.user << "\" \"" << server.password << "\"\n";
        }
        chmod(users.c_str(), 0600);
        Own(users);
        // The configuration is rewritten with a new port in each round, and the fifth failure is
        // passed on with both logs.
        for (int attempt = 0;; ++attempt) {
            port_ = FreePort();
            const std::string ini = folder_ + "/pgbouncer.ini";
            {
                std::ofstream out(ini, std::ios::trunc);
                out << "[databases]\n* = host=127.0.0.1 port=" << server.port << "\n"
                    << "[pgbouncer]\nlisten_addr = 127.0.0.1\nlisten_port = " << port_ << "\n"
                    << "unix_socket_dir =\nauth_type = scram-sha-256\nauth_file = " << users << "\n"
                    << "pool_mode = " << mode << "\ndefault_pool_size = " << poolSize << "\n"
                    << "min_pool_size = 0\nreserve_pool_size = 0\nmax_client_conn = 200\n"
                    << "query_wait_timeout = " << queryWaitSeconds << "\n"
                    << "server_login_retry = 1\nlogfile = " << folder_ << "/pgbouncer.log\n"
                    << "pidfile = " << folder_ << "/pgbouncer.pid\n";
            }
            Own(ini);
            pid_ = Spawn({"/usr/sbin/pgbouncer", ini}, folder_ + "/pgbouncer.out");
            bool ended = false;  // it stopped (the port was taken): the next port
            WaitFor(
                "pgbouncer at port " + std::to_string(port_),
                [&] {
                    int status = 0;
                    // Detects an early end at once, without waiting out the 20 s. The process is
                    // reaped here, so pid_ is cleared; Stop must not signal a number that may
                    // belong to another process by then.
                    if (waitpid(pid_, &status, WNOHANG) == pid_) {
                        pid_ = -1;
                        ended = true;
                        return true;
                    }
                    // A login through the pooler succeeds when both pgbouncer and the server
                    // behind it answer.
                    return OpenNativePostgres(Server(), "postgres") != nullptr;
                },
                20s);
            if (!ended) break;
            if (attempt >= 4)
                throw std::runtime_error("pgbouncer did not start:\n" +
                                         Tail(folder_ + "/pgbouncer.log") +
                                         Tail(folder_ + "/pgbouncer.out"));
        }
    } catch (...) {
        // No pgbouncer nor folder is left behind by one that did not come up.
        Stop();
        throw;
    }
}

PgBouncer::~PgBouncer() {
    Stop();
}

void PgBouncer::Stop() noexcept {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Allows up to 100 times 20 ms, about 2 s, for an orderly end.
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        // After the loop has reaped the process, waitpid returns -1 here, so SIGKILL goes to a
        // process that is still running and to no other.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

PgServer PgBouncer::Server() const {
    // Login and host stay those of the server; the port alone leads through the pooler.
    PgServer s = server_;
    s.port = std::to_string(port_);
    return s;
}

namespace {

// pg_autoctl keeps its configuration, state and pid files under the XDG folders: all of them in
// the formation's folder, which the server account owns (the test's own runtime folder is not
// its to write).
std::vector<std::string> AutoctlEnv(const std::string& folder) {
    return {"PATH=" + PgBin() + ":/usr/bin:/bin", "XDG_CONFIG_HOME=" + folder + "/config",
            "XDG_DATA_HOME=" + folder + "/share", "XDG_RUNTIME_DIR=" + folder + "/run",
            "PG_AUTOCTL_DEBUG=0"};
}

}  // namespace

std::string PgAutoFailover::Autoctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/pg_autoctl"};
    all.insert(all.end(), args.begin(), args.end());
    const std::string log = folder_ + "/autoctl.log";
    // Spawn appends to its log, so the old one is removed to make the returned text the output of
    // this command alone.
    std::filesystem::remove(log);
    Run(all, log, AutoctlEnv(folder_));
    return ReadFile(log);
}

PgAutoFailover::PgAutoFailover() {
    folder_ = MakeFolder("kvpgaf-");
    const std::string run = folder_ + "/run";
    std::filesystem::create_directory(run);
    chmod(run.c_str(), 0700);
    Own(run);
    try {
        const std::string pgctl = PgBin() + "/pg_ctl";
        const int monitorPort = FreePort();
        Autoctl({"create", "monitor", "--pgdata", folder_ + "/monitor", "--pgport",
                 std::to_string(monitorPort), "--hostname", "127.0.0.1", "--auth", "trust",
                 "--no-ssl", "--pgctl", pgctl});
        // "run" does not return, so it is spawned and not waited for; services_ keeps it for
        // Teardown.
        services_.push_back(Spawn({"/usr/bin/pg_autoctl", "run", "--pgdata", folder_ + "/monitor"},
                                  folder_ + "/monitor.log", AutoctlEnv(folder_)));
        const std::string monitor =
            "postgres://autoctl_node@127.0.0.1:" + std::to_string(monitorPort) +
            "/pg_auto_failover?sslmode=disable";
        for (int n = 1; n <= 2; ++n) {
            const std::string data = folder_ + "/node" + std::to_string(n);
            const int port = FreePort();
            // The monitor must be up before a node registers with it.
            WaitFor("the monitor", [&] {
                try {
                    Autoctl({"create", "postgres", "--pgdata", data, "--pgport",
                             std::to_string(port), "--hostname", "127.0.0.1", "--auth", "trust",
                             "--no-ssl", "--pgctl", pgctl, "--monitor", monitor, "--name",
                             "node" + std::to_string(n)});
                    return true;
                } catch (const std::exception&) {
                    // A failed attempt can leave a partly made data folder, which would stand in
                    // the way of the next try.
                    std::filesystem::remove_all(data);
                    return false;
                }
            });
            services_.push_back(Spawn({"/usr/bin/pg_autoctl", "run", "--pgdata", data},
                                      folder_ + "/node" + std::to_string(n) + ".log",
                                      AutoctlEnv(folder_)));
            nodes_.push_back(PgServer{"127.0.0.1", std::to_string(port), "postgres", ""});
        }
        WaitFor(
            "a primary and a secondary",
            [&] {
                const std::string state =
                    Autoctl({"show", "state", "--pgdata", folder_ + "/monitor"});
                // The two neighbouring columns are the reported and the assigned state, so a match
                // means that the node has finished its transition. The padding is part of the
                // search: "wait_primary" does not match.
                return state.find("|             primary |             primary") !=
                           std::string::npos &&
                       state.find("|           secondary |           secondary") !=
                           std::string::npos;
            },
            120s);
    } catch (...) {
        // Nothing of a formation that did not come up is left running or on disk.
        Teardown();
        throw;
    }
}

PgAutoFailover::~PgAutoFailover() {
    Teardown();
}

void PgAutoFailover::Teardown() noexcept {
    // The nodes first, then the monitor; each stops its own server.
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) {
        kill(*it, SIGTERM);
        int status = 0;
        // Up to 300 times 50 ms, about 15 s, for each service, since it has a server of its own to
        // shut down.
        for (int i = 0; i < 300 && waitpid(*it, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(50ms);
        if (waitpid(*it, &status, WNOHANG) == 0) {
            // The negative number addresses the process group that Spawn created with setpgid, so
            // children still in it end as well.
            kill(-*it, SIGKILL);
            waitpid(*it, &status, 0);
        }
    }
    services_.clear();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

// Asks the nodes afresh on each call, because the role moves with a failover. While the roles
// change there may be none that takes writes, so a caller has to be ready for the exception.
PgServer PgAutoFailover::Primary() const {
    for (const PgServer& n : nodes_) {
        try {
            if (OpenNativePostgres(n, "postgres")->Scalar("SELECT pg_is_in_recovery()") == "f")
                return n;
        } catch (const std::exception&) {
            // down or starting
        }
    }
    throw std::runtime_error("no node of the formation takes writes");
}

void PgAutoFailover::PerformFailover() {
    // The monitor directs the change; nodes_ keeps its order, so Primary() has to be asked again
    // afterwards.
    Autoctl({"perform", "failover", "--pgdata", folder_ + "/monitor"});
}

std::string PsqlOdbcConnectString(const std::vector<PgServer>& servers, const std::string& dbname) {
    std::string hosts, ports;
    for (const PgServer& s : servers) {
        hosts += (hosts.empty() ? "" : ",") + s.host;
        ports += (ports.empty() ? "" : ",") + s.port;
    }
    return std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER + ";Servername=" + hosts +
           ";Port=" + ports + ";Database=" + dbname + ";Username=" + servers.front().user +
           ";Password=" + servers.front().password + ";";
}

}  // namespace kvtest
