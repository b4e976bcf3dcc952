/*
 * Drives the version window the way a user does: the fixture writes the settings and the game
 * list, starts the main window and triggers the menu action, and the tests then inspect the
 * frmAbout that appears. They cover its layout, icon, drawn rule, ways of closing and the system
 * information button, whose messages and registry lookups go through the fixture's services. The
 * test of the application icon runs without the fixture and changes state shared by the whole
 * application, so it clears the icon before and after.
 */
#include <stdlib.h>

#include <QAction>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/FakeTarvixRecord.h"
#include "tests/support/GuiSupport.h"
#include "ui/AppIcon.h"
#include "ui/frmAbout.h"

using guitest::child;
using guitest::click;

namespace {

// The same key has to be used for the registry entry in the system information test, or the window
// would not find the tool there.
constexpr const char* kMsinfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";

// The lines a word-wrapping label shows, without their blanks at either end.
std::vector<std::string> wrapped(const QLabel& label) {
    // Lays the text out again with the label's own font and width, because QLabel does not tell
    // where it broke its lines.
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<std::string> lines;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop; an empty
    // label text therefore needs no case of its own.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, since it decides how
        // much text the line takes and where the next one begins.
        line.setLineWidth(label.contentsRect().width());
        lines.push_back(
            label.text().mid(line.textStart(), line.textLength()).trimmed().toStdString());
    }
    layout.endLayout();
    return lines;
}

class VersionWindow : public guitest::WindowTest {
protected:
    // The files are written before startMain, so that they are in place when the main window comes
    // up.
    void SetUp() override {
        WindowTest::SetUp();
        writeIni("[Tarvix]\r\n");
        writeCsv("\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
        startMain();
    }
    // Opens the version window from the menu, as the user does.
    frmAbout* open() {
        // A missing menu entry is reported without a crash, and the result may then be null;
        // callers assert on it before they use the window.
        QAction* mnVer = main->findChild<QAction*>(QStringLiteral("mnVer"));
        EXPECT_TRUE(mnVer && mnVer->isEnabled());
        if (mnVer) mnVer->trigger();
        return qobject_cast<frmAbout*>(guitest::topLevel("frmAbout"));
    }
    // Gives an empty string for a missing label, so a search in the text fails instead of
    // dereferencing null.
    std::string text(QWidget* window, const char* name) {
        auto* label = child<QLabel>(window, name);
        return label ? label->text().toStdString() : std::string();
    }
};

TEST_F(VersionWindow, ShowsItsCaptionsWhereTheLayoutPutsThem) {
    frmAbout* about = open();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle().toStdString(), "TarvixLauncher - Q.V.T.のﾊﾞｰｼﾞｮﾝ情報");
    // 6195 x 3285 ui::twips of client area, fixed; a dialog border with the close box only.
    EXPECT_EQ(about->size(), QSize(413, 219));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->windowType(), Qt::Dialog);
    EXPECT_FALSE(about->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
    // Owned by the main window (no task-bar entry of its own), which it does not block.
    EXPECT_EQ(about->parentWidget(), main.get());
    EXPECT_EQ(about->windowModality(), Qt::NonModal);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Geometry is in pixels relative to the parent widget. A null text or a size of 0 points skips
    // that check for the row.
    const struct {
        const char* name;
        QRect geometry;
        const char* text;  // nullptr: not looked at here
        qreal points;
    } controls[] = {
        {"picIcon", {16, 16, 36, 36}, nullptr, 0},
        {"lblTitle", {64, 16, 259, 24}, "TarvixLauncher - Q.V.T.", 14.25},
        {"Label1", {80, 40, 313, 17}, "                          for Windows95,98 Only", 11.25},
        {"lblVersion", {80, 72, 259, 15}, "ﾊﾞｰｼﾞｮﾝ 0.4.23", 11.25},
        {"lblDescription", {96, 96, 299, 30}, nullptr, 11.25},
        {"lblDisclaimer",
         {16, 152, 273, 55},
         "注意 : 本ソフトの使用により起こったいかなる             被害も当方では責任を負い"
         "ませんので          自己責任にてご使用下さい。",
         11.25},
    };
    for (const auto& c : controls) {
        auto* label = child<QLabel>(about, c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), c.geometry) << c.name;
        if (c.text) {
            EXPECT_EQ(label->text().toStdString(), c.text) << c.name;
        }
        if (c.points > 0) {
            // QFontInfo describes the font really in use, not the one asked for, so a substitute
            // of another size fails. Both expected sizes are exact in binary.
            EXPECT_DOUBLE_EQ(QFontInfo(label->font()).pointSizeF(), c.points) << c.name;
        }
    }
    // The blanks break the disclaimer into its three lines, in the face shown.
    auto* disclaimer = child<QLabel>(about, "lblDisclaimer");
    EXPECT_TRUE(disclaimer->wordWrap());
    // The label's text holds no newline, so these breaks depend on its width of 273 pixels and on
    // the font; changing either can move them.
    EXPECT_EQ(wrapped(*disclaimer),
              (std::vector<std::string>{"注意 : 本ソフトの使用により起こったいかなる",
                                        "被害も当方では責任を負いませんので",
                                        "自己責任にてご使用下さい。"}));
    EXPECT_EQ(child<QLabel>(about, "lblTitle")->palette().color(QPalette::WindowText),
              QColor(Qt::black));
    // The maker's notice: rights and where to write.
    const std::string notice = text(about, "lblDescription");
    EXPECT_NE(notice.find("(C)"), std::string::npos) << notice;
    EXPECT_NE(notice.find("連絡先"), std::string::npos) << notice;
    auto* description = child<QLabel>(about, "lblDescription");
    // This overload measures the text as a single line, even across newlines, so passing means
    // that the whole notice fits the label's width without wrapping.
    EXPECT_LE(QFontMetrics(description->font()).boundingRect(description->text()).width(),
              description->width());

    auto* cmdOK = child<QPushButton>(about, "cmdOK");
    auto* cmdSysInfo = child<QPushButton>(about, "cmdSysInfo");
    EXPECT_EQ(cmdOK->geometry(), QRect(312, 152, 87, 23));
    EXPECT_EQ(cmdSysInfo->geometry(), QRect(312, 184, 87, 23));
    EXPECT_EQ(cmdOK->text().toStdString(), "OK");
    // The ampersand is not shown as such; it makes S the button's mnemonic.
    EXPECT_EQ(cmdSysInfo->text().toStdString(), "ｼｽﾃﾑ情報(&S)...");
    EXPECT_TRUE(cmdOK->isDefault());
}

TEST_F(VersionWindow, ShowsTheApplicationIconFromTheProgramsResources) {
    const QIcon icon = ui::applicationIcon();
    ASSERT_FALSE(icon.isNull()) << "Qt's SVG icon engine (libqt6svg6) is missing";
    for (int size : {16, 32, 48, 256}) {
        const QImage drawn = icon.pixmap(size, size).toImage();
        // Asserted, not just expected, because the pixel reads below need coordinates inside the
        // image.
        ASSERT_EQ(drawn.size(), QSize(size, size)) << size;
        // A rounded tile: opaque in the middle, nothing in the corners.
        EXPECT_EQ(qAlpha(drawn.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << size;
    }
    frmAbout* about = open();
    ASSERT_NE(about, nullptr);
    const QPixmap shown = child<QLabel>(about, "picIcon")->pixmap();
    EXPECT_EQ(shown.size(), QSize(36, 36));
    // QImage equality compares the pixels, so the label must show the same drawing at 36 pixels,
    // not merely an icon of that size.
    EXPECT_EQ(shown.toImage(), icon.pixmap(36, 36).toImage());
}

// The icon is drawn once the first window is on the screen, not before: the
// list's first paint does not wait for it.
TEST(ApplicationIcon, ComesOnceTheFirstWindowHasPaintedAndServesEveryWindow) {
    // The icon belongs to the application and may be left over from an earlier test; without this
    // reset the check for a null icon below would fail.
    QApplication::setWindowIcon(QIcon());
    ui::setWindowIconOnceShown();
    // Gives work queued by the call above a chance to run, so an icon set too early would be seen.
    QApplication::processEvents();
    EXPECT_TRUE(QApplication::windowIcon().isNull()) << "set before any window painted";
    QWidget first;
    first.resize(120, 80);
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    // The icon may arrive some time after the window is exposed, so this polls for up to 2
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 2000));
    const qint64 icon = QApplication::windowIcon().cacheKey();
    // A widget without an icon of its own reports the application's, and equal cache keys mean
    // that both are the same icon and not a second drawing of it.
    EXPECT_EQ(first.windowIcon().cacheKey(), icon);
    EXPECT_EQ(QWidget().windowIcon().cacheKey(), icon);  // a window made later
    EXPECT_FALSE(first.windowIcon().pixmap(32, 32).isNull());
    QApplication::setWindowIcon(QIcon());  // as the other tests found it
}

TEST_F(VersionWindow, TheVersionComesFromTheProject) {
    // The lblVersion row of the layout test spells out the same text, so a new project version has
    // to be entered in both places.
    EXPECT_EQ(frmAbout::versionText(), "ﾊﾞｰｼﾞｮﾝ 0.4.23");
}

TEST_F(VersionWindow, DrawsAnEtchedRuleAcrossTheWindow) {
    frmAbout* about = open();
    ASSERT_NE(about, nullptr);
    // Coordinates below are pixels of the grabbed image; they equal window coordinates at a device
    // pixel ratio of 1.
    const QImage shot = about->grab().toImage();
    const QColor grey(0x80, 0x80, 0x80);
    const QColor white(Qt::white);
    // From 120 to 6000 ui::twips (8 to 400 px) at 2040 ui::twips (136 px): grey on top,
    // the white line below it.
    for (int x : {8, 200, 400}) {
        EXPECT_EQ(shot.pixelColor(x, 136), grey) << x;
        EXPECT_EQ(shot.pixelColor(x, 137), white) << x;
        // Together with the next check this holds each line to a thickness of one pixel.
        EXPECT_NE(shot.pixelColor(x, 138), white) << x;
        EXPECT_NE(shot.pixelColor(x, 135), grey) << x;
    }
    // The columns just outside show that the rule covers exactly 8 to 400, both ends included.
    EXPECT_NE(shot.pixelColor(7, 136), grey);
    EXPECT_NE(shot.pixelColor(401, 136), grey);
}

TEST_F(VersionWindow, OpensOnceAndClosesWithOkEnterAndEscape) {
    frmAbout* about = open();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(open(), about) << "asked again, the open window comes to the front";
    int windows = 0;
    // Each comparison adds 0 or 1. Hidden windows are in the list too, so a second instance that
    // is merely not shown would still be counted.
    for (QWidget* w : QApplication::topLevelWidgets()) windows += w->objectName() == "frmAbout";
    EXPECT_EQ(windows, 1);

    click(about, "cmdOK");
    // Pending deletions have to run before the lookup, or a window that is closed but not yet
    // destroyed could still be found. The old pointer must not be used afterwards, which is why
    // the loop below opens the window anew for each key.
    guitest::processDeletes();
    EXPECT_EQ(guitest::topLevel("frmAbout"), nullptr) << "OK unloads the window";
    EXPECT_TRUE(main->isVisible());

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        about = open();
        ASSERT_NE(about, nullptr);
        // Activated explicitly, so that the key does not depend on a window manager giving the
        // window focus.
        QApplication::setActiveWindow(about);
        QTest::keyClick(about, key);
        guitest::processDeletes();
        EXPECT_EQ(guitest::topLevel("frmAbout"), nullptr) << key;
    }
}

TEST_F(VersionWindow, SystemInformationWithoutAndWithATool) {
    frmAbout* about = open();
    ASSERT_NE(about, nullptr);
    click(about, "cmdSysInfo");
    // Stops the test here if there is no message, since the lines below index the first one.
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].prompt, "現時点ではｼｽﾃﾑ情報を使用できません");
    EXPECT_EQ(services.messages.shown[0].buttons, platform::kMsgOk);
    EXPECT_EQ(services.messages.shown[0].title, "");

    // The registry names a tool (the fake emulator stands in for it).
    const std::string tool = testsupport::installFakeTarvix(dir.file(""), "hardinfo");
    const std::string record = dir.file("record");
    // Set before the click, because the started tool inherits the environment as it is at that
    // moment.
    ASSERT_EQ(setenv(testsupport::kFakeRecordVariable, record.c_str(), 1), 0);
    services.registry.values.push_back(
        {{platform::kHKeyLocalMachine, kMsinfoKey, "PATH"}, {platform::kRegText, tool}});
    click(about, "cmdSysInfo");
    // The tool runs as a separate process, so its record has to be waited for.
    const auto got = testsupport::waitForFakeRecord(record);
    // Cleared before the assertion, so that a failed wait does not leave the variable set for
    // later tests.
    unsetenv(testsupport::kFakeRecordVariable);
    ASSERT_TRUE(got);
    // One element only: the tool is started by its full path and without arguments.
    EXPECT_EQ(got->argv, std::vector<std::string>{tool});
    // Still the single message from the first click, so starting the tool reported nothing.
    EXPECT_EQ(services.messages.shown.size(), 1u);
    EXPECT_TRUE(about->isVisible()) << "the window stays open";
}

}  // namespace
