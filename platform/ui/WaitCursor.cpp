/*
 * Pushes a wait cursor on Qt's override stack and pops it once; active_ records that the push
 * still stands.
 */
#include "platform/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

CWaitCursor::CWaitCursor() {
    if (qGuiApp) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        active_ = true;
    }
}

CWaitCursor::~CWaitCursor() {
    End();
}

void CWaitCursor::End() {
    if (!active_) return;
    active_ = false;
    if (qGuiApp) QGuiApplication::restoreOverrideCursor();
}
