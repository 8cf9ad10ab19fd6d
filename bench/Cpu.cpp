/*
 * Measures CPU time as the difference between two readings: CpuMeter takes one when constructed,
 * and Elapsed subtracts it from a fresh one, so it can be called repeatedly.
 */
#include "bench/Cpu.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kvbench {

namespace {

double Ms(const timeval& t) {
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

rusage Usage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u;
}

// utime + stime of a process, fields 14 and 15 of /proc/PID/stat (after the command in
// parentheses, which may hold blanks).
double ProcessMs(int pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    // Skipping the last parenthesis and the blank after it leaves field 3 as the first one read,
    // hence the loop's start at 3.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    // The fields count clock ticks: at 100 per second, 250 ticks are 2,500 ms and steps are 10 ms.
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

CpuMeter::CpuMeter(int serverPid) : serverPid_(serverPid) {
    const rusage u = Usage();
    start_ = {Ms(u.ru_utime) + Ms(u.ru_stime), Ms(u.ru_stime), ProcessMs(serverPid)};
}

CpuTimes CpuMeter::Elapsed() const {
    const rusage u = Usage();
    return {Ms(u.ru_utime) + Ms(u.ru_stime) - start_.client, Ms(u.ru_stime) - start_.clientSystem,
            ProcessMs(serverPid_) - start_.server};
}

}  // namespace kvbench
