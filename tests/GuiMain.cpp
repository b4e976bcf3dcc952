#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Also when CMake lists the tests at build time: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows close and reopen; the test decides when the run ends.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
