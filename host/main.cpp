// kolvisar-host: loads the module library, prints its version or calls its export with the
// target account of the command line, optionally driving the dialogs by a script.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/ModuleLibrary.h"
#include "host/Options.h"
#include "host/QtMessages.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "host/WindowWatch.h"

namespace {

constexpr int kNoDialog = 1;
constexpr int kUsageError = 2;
constexpr int kScriptFailed = 3;

// Each line of text on stderr, after the program's name.
int Error(const std::string& text) {
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        std::fprintf(stderr, "kolvisar-host: %.*s\n", static_cast<int>(end - at), text.data() + at);
        at = end + 1;
    }
    return kUsageError;
}

// What to do about a library file that is not there.
std::string MissingLibraryHint(bool given) {
    return given ? "give --library the path of libkolvisar.so (build/library/libkolvisar.so after "
                   "./run build), or leave --library out to use the one built with this host"
                 : "build the module first (./run build), or give --library the path of "
                   "libkolvisar.so";
}

// The window system to run the dialogs on. Without a display a script still drives them on
// Qt's offscreen platform; without a script nobody could answer them there. False (with the
// reason printed) when there is none. An explicit QT_QPA_PLATFORM is taken as it is.
bool ChoosePlatform(bool scripted) {
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") ||
        std::getenv("WAYLAND_DISPLAY")) {
        return true;
    }
    if (!scripted) {
        Error("no display to show the dialogs on (set DISPLAY, or drive them with --script)");
        return false;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}

std::optional<std::vector<kv::host::ScriptAction>> ReadScript(const std::string& path) {
    QFile file(QString::fromLocal8Bit(path.c_str()));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "script error: cannot read the script %s: %s\n", path.c_str(),
                     file.errorString().toUtf8().constData());
        return std::nullopt;
    }
    kv::host::ScriptError error;
    auto actions = kv::host::ParseScript(QString::fromUtf8(file.readAll()), &error);
    if (!actions) {
        std::fprintf(stderr, "script error: line %d: %s\n", error.line,
                     error.reason.toUtf8().constData());
    }
    std::fflush(stderr);
    return actions;
}

// The process writes no core file and cannot be attached to (ptrace, /proc/PID/mem) by another
// process of its user: the drivers keep the connection's password in memory for as long as it
// is open (the module wipes its own copies), and a core file would hold it.
void KeepOutOfCoreFiles() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace

int main(int argc, char** argv) {
    KeepOutOfCoreFiles();
    std::string error;
    std::optional<kv::host::Options> options = kv::host::ParseOptions(argc, argv, &error);
    if (!options) return Error(error);
    if (options->help) {
        std::fputs(kv::host::HelpText().c_str(), stdout);
        return 0;
    }

    // Declared before the application, so the library is unloaded after it is gone.
    kv::host::ModuleLibrary library;
    const std::string path =
        options->library.empty() ? kv::host::DefaultLibraryPath() : options->library;
    if (!library.Load(path, &error)) {
        if (library.FileMissing()) error += "\n" + MissingLibraryHint(!options->library.empty());
        return Error(error);
    }

    if (options->version) {
        kv::host::VersionFn version = library.Version(&error);
        if (!version) return Error(error);
        std::string v, date, name;
        version(&v, &date, &name);
        std::printf("version: %s %s %s\n", v.c_str(), date.c_str(), name.c_str());
        return 0;
    }

    kv::host::ExportFn exportFn =
        options->history ? library.History(&error) : library.Export(&error);
    if (!exportFn) return Error(error);

    std::optional<std::vector<kv::host::ScriptAction>> actions;
    if (!options->script.empty()) {
        actions = ReadScript(options->script);
        if (!actions) return kScriptFailed;
    }

    if (!ChoosePlatform(actions.has_value())) return kUsageError;
    kv::host::InstallQtMessageFilter();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kolvisar-host"));
    std::unique_ptr<kv::host::ScriptRunner> runner;
    if (actions) {
        runner = std::make_unique<kv::host::ScriptRunner>(std::move(*actions));
        runner->Start();
    }
    kv::host::WindowWatch windows;
    exportFn(0, options->acct, options->reg, options->type, options->folio.c_str(),
             options->clerk.c_str(), options->date, 0);
    const bool scriptDone = !runner || runner->Finish();
    if (!windows.SawWindow()) {
        // The export returns nothing: a call that showed no window is one the module refused
        // (it could not connect, say), whether a script was waiting for its dialogs or not.
        Error(
            "the module returned without opening a dialog; see the message above "
            "(KOLVISAR_TRACE=1 for details)");
        return kNoDialog;
    }
    return scriptDone ? 0 : kScriptFailed;
}
