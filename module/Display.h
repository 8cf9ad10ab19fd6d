// Whether the module may show windows to a person, and the QApplication it makes for a call
// when the host has none.
#pragma once

#include <QApplication>
#include <memory>

namespace kv::module {

// True when a window the module shows reaches a person's screen: the process's QApplication
// runs on a platform other than Qt's headless ones (offscreen, minimal, minimalegl), or, with
// no application yet, DISPLAY or WAYLAND_DISPLAY is set and QT_QPA_PLATFORM (when set) names
// no headless platform. A QCoreApplication without widgets cannot show any.
bool DisplayAvailable();

// True when Qt can start a QApplication at all: QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is
// set. Without any of them Qt would abort the whole process.
bool PlatformAvailable();

// A QApplication for a host that has none (argv "kolvisar"). REQUIRES: no QCoreApplication
// exists and PlatformAvailable().
std::unique_ptr<QApplication> MakeCallApplication();

}  // namespace kv::module
