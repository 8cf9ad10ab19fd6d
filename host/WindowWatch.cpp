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
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        sawWindow_ = true;
    }
    return false;
}

}  // namespace kv::host
