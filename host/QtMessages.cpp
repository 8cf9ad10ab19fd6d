/*
 * Puts Filter in front of the previous Qt message handler, kept in g_previous. While the trace is
 * off, Filter drops the warnings that IsHarmlessQtWarning recognises.
 */
#include "host/QtMessages.h"

#include "platform/text/Trace.h"

namespace kv::host {

namespace {

QtMessageHandler g_previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsHarmlessQtWarning(type, message) && !kv::trace::Enabled()) return;
    if (g_previous) g_previous(type, context, message);
}

}  // namespace

bool IsHarmlessQtWarning(QtMsgType type, const QString& message) {
    if (type != QtWarningMsg) return false;
    // The first warning is matched by its beginning, so the text after it may vary; the second
    // must match in full.
    return message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           message == QLatin1String("This plugin does not support propagateSizeHints()");
}

void InstallQtMessageFilter() {
    // Qt 6 answers its default handler when none was installed.
    g_previous = qInstallMessageHandler(Filter);
}

}  // namespace kv::host
