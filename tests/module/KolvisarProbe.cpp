// A host without a QApplication of its own: loads the library, calls one export and says what
// it saw, so that tests can watch load and unload, stderr and the module's own QApplication.
//
//   kolvisar_probe LIBRARY version   prints "VERSION DATE NAME"
//   kolvisar_probe LIBRARY export    calls KolvisarExport, then prints "made: N" (QApplications
//                                    the module made during the call) and "left: none" when no
//                                    application object remains
// Exit status 0 when the library loaded and the call returned.
#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/ThreadsEnded.h"

namespace {

int g_made = 0;

// Runs inside the QApplication constructor: a timer owned by the application rejects every
// modal dialog, as the cashier's cancel would.
void OnApplicationMade() {
    ++g_made;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    timer->start(20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kolvisar_probe LIBRARY version|export\n");
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 2;
    }
    if (std::strcmp(argv[2], "version") == 0) {
        using Fn = void (*)(std::string*, std::string*, std::string*);
        auto fn = reinterpret_cast<Fn>(dlsym(
            lib, "_Z12VersionInforPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_"));
        if (!fn) return 2;
        std::string version, date, name;
        fn(&version, &date, &name);
        std::printf("%s %s %s\n", version.c_str(), date.c_str(), name.c_str());
    } else {
        using Fn = void (*)(int32_t, int32_t, int32_t, int32_t, const char*, const char*, int64_t,
                            int32_t);
        auto fn = reinterpret_cast<Fn>(dlsym(lib, "KolvisarExport"));
        if (!fn) return 2;
        qAddPreRoutine(OnApplicationMade);
        fn(0, 1, 2, 0, "F1", "clerk", 0, 0);
        std::printf("made: %d\n", g_made);
        if (!QCoreApplication::instance()) std::printf("left: none\n");
    }
    std::fflush(stdout);
    dlclose(lib);
    kvtest::AwaitOtherThreadsEnded();
    return 0;
}
