// The end of a test program: its other threads gone before the process exits.
#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

namespace kvtest {

// The threads of this process, the caller's included (0 when /proc cannot be read).
inline int ThreadCount() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// Waits, five seconds at most, until the caller is the process's only thread. Qt starts its
// threads detached: the QApplication's destructor waits for its pool's threads to finish, and
// each still runs its own exit for a moment after. LeakSanitizer's check at exit cannot stop a
// thread in that state and reports memory that only the thread still holds as leaked, so a
// loaded machine turned a passing test program into a failed one now and then.
inline void AwaitOtherThreadsEnded() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace kvtest
