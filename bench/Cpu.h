// Where a run's time went: this process's CPU time and, for PostgreSQL, the CPU time of the
// server process of one connection (the server runs on this machine). The rest of a run's
// wall time is spent waiting: on the loopback network, on the scheduler, on the disk.
#pragma once

namespace kvbench {

struct CpuTimes {
    double client = 0;        // ms of this process (user + system)
    double clientSystem = 0;  // of which in the kernel (system calls: sockets, files)
    double server = 0;        // ms of the server process, 0 without one
};

class CpuMeter {
  public:
    // serverPid: the PostgreSQL backend of the connection to watch, or 0.
    explicit CpuMeter(int serverPid = 0);
    CpuTimes Elapsed() const;

  private:
    int serverPid_;
    CpuTimes start_;
};

}  // namespace kvbench
