// The launcher in a real window system session, which tests/SessionTest.sh
// starts: an X server with a panel, or a Wayland compositor. In a copy of the
// demo with the stand-in as its emulator, the windows open, the list fills and
// paints, a launch reaches the stand-in; on X11 every window lies in the work
// area the panel leaves.

#include <stdlib.h>

#include <QAction>
#include <QEvent>
#include <QListView>
#include <QScreen>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/GuiSupport.h"

namespace fs = std::filesystem;

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Counts the paints of a widget.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The window is mapped and drawn by the session. On X11 its frame lies inside
// the screen's work area, which the panel of TARVIX_SESSION_PANEL native pixels
// at the bottom of the screen leaves: Qt reads it from the X server.
void expectOpen(QWidget* window) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->objectName().toStdString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    if (!onX11()) return;
    const QScreen* screen = window->screen();
    const QRect available = screen->availableGeometry();
    const qreal ratio = screen->devicePixelRatio();
    const int panel = qEnvironmentVariableIntValue("TARVIX_SESSION_PANEL");
    EXPECT_NEAR(available.height() * ratio, screen->geometry().height() * ratio - panel, ratio);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame) ||
                (frame.height() > available.height() && frame.top() == available.top()))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " in " << available.width() << "x" << available.height();
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform the script asked for, never a stand-in for it.
        const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM");
        ASSERT_TRUE(asked == QLatin1String("xcb") || asked == QLatin1String("wayland"));
        ASSERT_EQ(QGuiApplication::platformName(), asked);
        fs::copy(TARVIX_DEMO_DIR, m_demo, fs::copy_options::recursive);
        fs::create_directories(m_demo / "emulator");
        fs::copy_file(STANDIN_PATH, m_demo / "emulator" / "Tarvix.exe");
        fs::permissions(m_demo / "emulator" / "Tarvix.exe", fs::perms(0755));
        m_oldDir = fs::current_path();
        fs::current_path(m_demo);
    }
    void TearDown() override {
        m_main.reset();
        guitest::processDeletes();
        fs::current_path(m_oldDir);
        unsetenv("TARVIX_STANDIN_RECORD");
    }

    testsupport::TempDir m_dir;
    const fs::path m_demo = fs::path(m_dir.path()) / "demo";
    guitest::QtServices m_services;
    std::unique_ptr<frmQVT> m_main;
    fs::path m_oldDir;
};

TEST_F(Session, WindowsOpenTheListFillsAndALaunchReachesTheStandIn) {
    m_main = std::make_unique<frmQVT>(m_services.view());
    auto* list = guitest::child<QListView>(m_main.get(), "List1");
    ASSERT_NE(list, nullptr);
    auto* painted = new PaintCount(list->viewport());
    m_main->start();
    expectOpen(m_main.get());
    EXPECT_EQ(list->model()->rowCount(), 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return painted->paints > 0; }, 10000));

    const std::string record = m_dir.file("record");
    ASSERT_EQ(setenv("TARVIX_STANDIN_RECORD", record.c_str(), 1), 0);
    list->setCurrentIndex(list->model()->index(0, 0));
    guitest::click(m_main.get(), "Command1");
    const auto started = testsupport::waitForStandIn(record);
    ASSERT_TRUE(started) << "the stand-in did not start";
    testsupport::endStandIn(*started);
    EXPECT_EQ(std::vector<std::string>(started->argv.begin() + 1, started->argv.end()),
              (std::vector<std::string>{"roms/seikan.zip", "-v", "-j", "-noanalyse"}));
    EXPECT_TRUE(m_services.messages.shown.empty());

    m_main->findChild<QAction*>(QStringLiteral("mnVer"))->trigger();
    QWidget* about = guitest::topLevel("frmAbout");
    expectOpen(about);
    if (about) about->close();
    m_main->findChild<QAction*>(QStringLiteral("mnSet"))->trigger();
    QWidget* set = guitest::topLevel("frmSet");
    expectOpen(set);
    if (set) set->close();
    guitest::processDeletes();
    guitest::click(m_main.get(), "Command2");
    QWidget* writeCsv = guitest::topLevel("frmWriteCsv");
    expectOpen(writeCsv);
    if (writeCsv) writeCsv->close();
    guitest::processDeletes();
}

}  // namespace
