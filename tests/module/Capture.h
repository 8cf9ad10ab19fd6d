// Output capture for tests of what the module writes: in this process (file descriptors 1 and
// 2 redirected to files) or from a child process run with its own environment.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/module/Env.h"
#include "tests/support/TestDatabase.h"

extern char** environ;

namespace kvtest {

// Everything written to stdout and stderr while the object lives, C stdio and raw writes
// alike. Text() ends the capture.
class CapturedOutput {
  public:
    CapturedOutput() : out_(dir_ / "out"), err_(dir_ / "err") {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        Redirect(1, out_);
        Redirect(2, err_);
    }
    ~CapturedOutput() { Stop(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // stdout followed by stderr.
    std::string Text() {
        Stop();
        return ReadFile(out_) + ReadFile(err_);
    }
    std::string Err() {
        Stop();
        return ReadFile(err_);
    }

  private:
    static void Redirect(int fd, const std::string& path) {
        int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (f < 0) throw std::runtime_error("cannot open " + path);
        dup2(f, fd);
        close(f);
    }
    void Stop() {
        if (savedOut_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        savedOut_ = savedErr_ = -1;
    }
    TempDir dir_;
    std::string out_, err_;
    int savedOut_ = -1, savedErr_ = -1;
};

struct ProcessResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

// Runs the program with the arguments, the current environment changed by `set` and `unset`,
// and returns its exit status and output.
inline ProcessResult RunProcess(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& set,
                                const std::set<std::string>& unset = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (!set.count(name) && !unset.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    TempDir dir;
    const std::string out = dir / "out", err = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    ProcessResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

}  // namespace kvtest
