#include "host/WindowWatch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kv::host {

WindowWatch::WindowWatch() {
    qApp->installEventFilter(this);
}

WindowWatch::~WindowWatch() {
    if (qApp) qApp->removeEventFilter(this);
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event) {
    // The module's failure box (object name "failure") tells why it refused the call: it is
    // not a dialog of a call that ran.
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() &&
        watched->objectName() != QLatin1String("failure")) {
        sawWindow_ = true;
    }
    return false;
}

}  // namespace kv::host
