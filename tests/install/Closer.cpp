// Preloaded (LD_PRELOAD) into a host without a QApplication of its own: when the module makes
// one for its call, a timer closes every modal dialog as the cashier's cancel would, and
// names each on stderr as "closed: TITLE", so that a test sees which dialogs opened.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdio>

namespace {

void OnApplicationMade() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "closed: %s\n", dialog->windowTitle().toUtf8().constData());
            std::fflush(stderr);
            dialog->reject();
        }
    });
    timer->start(50);
}

// At load, before any QApplication exists: Qt calls the routine from each one's constructor.
const bool g_registered = (qAddPreRoutine(OnApplicationMade), true);

}  // namespace
