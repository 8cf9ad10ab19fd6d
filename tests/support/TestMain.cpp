// Test entry: gtest inside a QApplication, on the offscreen platform unless one is chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/ThreadsEnded.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    kvtest::AwaitOtherThreadsEnded();
    return result;
}
