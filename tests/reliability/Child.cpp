/*
 * Starts a test's child process with its stdout on a pipe and its stderr in a temporary file, and
 * redirects this process's own stderr into a scratch folder. Stdout bytes collect in buffer_ until
 * ReadLine can cut a whole line from them. status_ stays empty until Wait has reaped the child;
 * Kill, Wait and the destructor consult it to know whether pid_ is still theirs to use.
 */
#include "tests/reliability/Child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kvrel {

namespace {
// Process id plus counter keep the names apart, both between concurrent test processes and between
// children of one process.
std::string ErrFile() {
    static std::atomic<int> counter{0};
    return (std::filesystem::temp_directory_path() /
            ("kvrel-child-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
        .string();
}
}  // namespace

Child::Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& cwd)
    : errPath_(ErrFile()) {
    // An inherited variable that `env` also names is dropped, so the child never sees two values:
    // A=0 here and A=1 in `env` gives only A=1.
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) entries.push_back(entry);
    }
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    // These pointers lead into `args` and `entries`, so neither may change before the spawn.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps other children from inheriting the write end, which would hold back the
    // end of output. The duplicate on descriptor 1 does not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, read would never report the end of output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    // The destructor does not run when a constructor throws, so the pipe is closed here.
    if (rc != 0) {
        close(out_);
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
}

Child::~Child() {
    if (!status_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (out_ >= 0) close(out_);
    std::error_code ec;
    std::filesystem::remove(errPath_, ec);
}

// Buffered lines come first, without polling: after one read of "a\nb\n" the second call returns
// "b" at once.
std::optional<std::string> Child::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        // Recomputed each round, so partial output or an interrupted poll does not extend the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

void Child::Kill(int signal) {
    // Once reaped, the pid may belong to another process.
    if (!status_) kill(pid_, signal);
}

int Child::Wait() {
    if (status_) return *status_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
    return status;
}

std::string Child::Err() const {
    std::ifstream in(errPath_);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

ScratchDir::ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kvrel-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

CapturedStderr::CapturedStderr() {
    // Text buffered earlier must go to the old destination.
    std::fflush(stderr);
    saved_ = dup(2);
    const int f = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved_ < 0 || f < 0) throw std::runtime_error("cannot capture stderr");
    dup2(f, 2);
    close(f);
}

CapturedStderr::~CapturedStderr() {
    Text();
}

std::string CapturedStderr::Text() {
    // Only the first call restores descriptor 2; later ones just reread the file.
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::ifstream in(dir_ / "err");
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// On Linux, raw status 512 gives "exit 2" and 9 gives "signal 9".
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace kvrel
