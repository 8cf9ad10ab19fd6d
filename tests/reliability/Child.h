// A child process of a test: started with its own environment additions, its stdout read line
// by line through a pipe, its stderr kept in a file; killed or waited for. The destructor kills
// and reaps a child that is still running, so no test leaves one behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvrel {

class Child {
  public:
    // Starts args[0] with the arguments; the environment is the test's plus `env`; in the
    // folder `cwd` when one is given.
    Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const std::string& cwd = "");
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of stdout without its '\n'; nullopt at the end of the output or when
    // `timeout` passes first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    void Kill(int signal);
    // Waits for the end; the raw wait status. Safe to call again.
    int Wait();
    // What the child wrote on stderr (after Wait).
    std::string Err() const;

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::string errPath_;
    std::optional<int> status_;
};

// A temporary folder, removed with what it holds.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }

  private:
    std::string path_;
};

// Everything this process writes on stderr (file descriptor 2) while the object lives, where
// the trace channel writes.
class CapturedStderr {
  public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    // Ends the capture and returns what was written.
    std::string Text();

  private:
    ScratchDir dir_;
    int saved_ = -1;
};

// A wait status as text: "exit 0", "signal 9".
std::string DescribeStatus(int status);

}  // namespace kvrel
