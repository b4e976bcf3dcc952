// The launcher in a real window system session, which tests/SessionTest.sh
// starts: an X server with a panel, or a Wayland compositor. In a copy of the
// demo with the stand-in as its emulator, the windows open, the list fills and
// paints, a launch reaches the stand-in; on X11 every window lies in the work
// area the panel leaves.

#include <stdlib.h>

#include <QAction>
#include <QEvent>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/LastGame.h"
#include "platform/UserDirs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DarkCheck.h"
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

// The window's place on the X server, as xwininfo reports it: device pixels.
QRect onServer(const QWidget* window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-id"), QString::number(window->winId())});
    if (!xwininfo.waitForFinished(10000)) return {};
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const auto field = [&](const char* name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(out).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height")};
}

// The window is mapped and drawn by the session. Under the dark colour scheme
// that TARVIX_SESSION_DARK names ("r,g,b" of its window background), the
// toolkit took the scheme and every label shows light on it. On X11 it lies
// inside the
// work area that TARVIX_SESSION_WORKAREA names ("x,y,width,height" in device
// pixels, as the script set it on the X server), or starts at its top when it
// is taller; Qt's work area is that one, scaled.
void expectOpen(QWidget* window) {
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(window->objectName().toStdString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    if (const QStringList dark = qEnvironmentVariable("TARVIX_SESSION_DARK").split(u',');
        dark.size() == 3) {
        const QColor background(dark[0].toInt(), dark[1].toInt(), dark[2].toInt());
        EXPECT_EQ(window->palette().color(QPalette::Window), background);
        guitest::expectLabelsLightOn(window, background);
    }
    if (!onX11()) return;
    const QStringList parts = qEnvironmentVariable("TARVIX_SESSION_WORKAREA").split(u',');
    ASSERT_EQ(parts.size(), 4);
    const QRect workArea(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    const QScreen* screen = window->screen();
    const qreal ratio = screen->devicePixelRatio();
    EXPECT_NEAR(screen->availableGeometry().height() * ratio, workArea.height(), ratio);
    const QRect shown = onServer(window);
    EXPECT_TRUE(workArea.contains(shown) ||
                (shown.height() > workArea.height() && shown.top() == workArea.top()))
        << "shown at " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
        << shown.height() << " in " << workArea.width() << "x" << workArea.height();
}

// Where the launcher keeps its state in the home the program was started with.
std::string stateDirStartedWith() {
    using testsupport::TestHome;
    const testsupport::ScopedEnv state("XDG_STATE_HOME", TestHome::startedWith("XDG_STATE_HOME"));
    const testsupport::ScopedEnv user("HOME", TestHome::startedWith("HOME"));
    return platform::stateDir();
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
    // The selection is remembered in the program's own home, not in the one it
    // was started with.
    const std::string launcherDir = platform::currentDirBytes();
    const std::string theUsers = formats::lastGameFile(stateDirStartedWith(), launcherDir);
    EXPECT_FALSE(testsupport::exists(theUsers)) << theUsers;
    const testsupport::TestHome* home = testsupport::TestHome::outermost();
    ASSERT_NE(home, nullptr) << "the program runs in no home of its own";
    EXPECT_TRUE(testsupport::exists(
        formats::lastGameFile(home->file(".local/state/tarvixlauncher"), launcherDir)));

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
