#include "bench/Cpu.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kvbench {

namespace {

double ClientMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// utime + stime of a process, fields 14 and 15 of /proc/PID/stat (after the command in
// parentheses, which may hold blanks).
double ProcessMs(int pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

CpuMeter::CpuMeter(int serverPid)
    : serverPid_(serverPid), start_{ClientMs(), ProcessMs(serverPid)} {}

CpuTimes CpuMeter::Elapsed() const {
    return {ClientMs() - start_.client, ProcessMs(serverPid_) - start_.server};
}

}  // namespace kvbench
