#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/TestSupport.h"

namespace {

// The offscreen platform says at every fixed-size window that it cannot pass
// size hints on, and at every raised window that it cannot raise; nothing to
// act on, so it is kept out of the test output.
QtMessageHandler g_next = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")) ||
        message.contains(QLatin1String("does not support raise()")))
        return;
    if (g_next) g_next(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    // Before Qt, which takes its paths once; gone after it, which writes its
    // settings (a file dialog's state) at the end.
#ifdef TARVIX_SESSION_MAIN
    // tests/SessionTest.sh gives the session's configuration and runtime directory.
    const testsupport::TestHome home({"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"});
#else
    const testsupport::TestHome home;
#endif
    g_next = qInstallMessageHandler(quietHandler);
    // Also when CMake lists the tests at build time: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The windows close and reopen; the test decides when the run ends.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
