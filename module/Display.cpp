/*
 * Judges from the running application, or from the environment when there is none, whether windows
 * can be seen and whether Qt can start.
 */
#include "module/Display.h"

#include <cstdlib>
#include <string>

namespace kv::module {

namespace {

// A variable set to an empty text counts as unset.
bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Platforms that draw into memory only: nobody sees their windows.
bool Headless(std::string platform) {
    platform = platform.substr(0, platform.find(':'));  // "offscreen:fontengine=..."
    return platform == "offscreen" || platform == "minimal" || platform == "minimalegl";
}

}  // namespace

bool PlatformAvailable() {
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

bool DisplayAvailable() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        return qobject_cast<QApplication*>(app) &&
               !Headless(QGuiApplication::platformName().toStdString());
    }
    // Tested first, so offscreen wins even when DISPLAY is set.
    if (Set("QT_QPA_PLATFORM") && Headless(std::getenv("QT_QPA_PLATFORM"))) return false;
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

std::unique_ptr<QApplication> MakeCallApplication() {
    // Static because QApplication keeps references to argc and argv, which must outlive it.
    static int argc = 1;
    static char name[] = "kolvisar";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace kv::module
