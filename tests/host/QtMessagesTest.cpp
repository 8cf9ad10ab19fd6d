// The host's filter of Qt's messages: which ones count as the routine, harmless warnings.
#include <gtest/gtest.h>

#include "host/QtMessages.h"

// Runs a table of message types and texts through the filter and compares each verdict with the
// expected one. Type and text must both fit for a message to count as harmless.
TEST(QtMessages, OnlyTheTwoRoutineWarningsAreHarmless) {
    struct Case {
        QtMsgType type;
        const char* message;
        bool harmless;
    };
    // The near misses matter most: one added word, another QStandardPaths complaint, or the same
    // text raised as critical must all stay visible as real messages.
    const Case cases[] = {
        {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'",
         true},
        {QtWarningMsg, "This plugin does not support propagateSizeHints()", true},
        {QtWarningMsg, "QStandardPaths: wrong permissions on runtime directory /run/user/0", false},
        {QtWarningMsg, "This plugin does not support propagateSizeHints() here", false},
        {QtCriticalMsg, "This plugin does not support propagateSizeHints()", false},
        {QtWarningMsg, "QWidget::setLayout: Attempting to set QLayout", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(kv::host::IsHarmlessQtWarning(c.type, QString::fromUtf8(c.message)), c.harmless);
    }
}
