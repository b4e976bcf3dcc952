// Each window opened as the user opens it, on the screen this program runs on
// (ctest runs it on small offscreen screens at several scale factors): its frame
// lies in the screen's work area, or, when it is larger, starts at the work
// area's top-left corner; a window that fits at its own place is not moved.

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <optional>
#include <string>

#include "platform/qt/QtFolderPicker.h"
#include "platform/qt/QtMsgBox.h"
#include "tests/support/GuiSupport.h"
#include "ui/Twips.h"

namespace {

// A frame that cannot fit in an axis must start at the work area's edge there;
// one that fits at `ownPlace` (where the window asks to be) stays there.
void expectOnScreen(QWidget* window, std::optional<QPoint> ownPlace) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    SCOPED_TRACE(window->objectName().toStdString() + " frame " + std::to_string(frame.x()) + "," +
                 std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                 std::to_string(frame.height()) + " on " + std::to_string(available.width()) + "x" +
                 std::to_string(available.height()));
    // The frame is known: the offscreen platform draws one round every window.
    EXPECT_NE(frame, window->geometry());
    const auto axis = [](int start, int length, int low, int size) {
        if (length <= size) {
            EXPECT_GE(start, low);
            EXPECT_LE(start + length, low + size);
        } else {
            EXPECT_EQ(start, low);
        }
    };
    axis(frame.x(), frame.width(), available.x(), available.width());
    axis(frame.y(), frame.height(), available.y(), available.height());
    if (ownPlace && available.contains(QRect(*ownPlace, frame.size()))) {
        EXPECT_EQ(frame.topLeft(), *ownPlace) << "moved although it fits where it belongs";
    }
}

void expectFixedWithoutMaximise(QWidget* window) {
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << window->objectName().toStdString();
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

class OnScreen : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeIni("[Tarvix]\r\n");
        writeCsv("\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
    }
    void trigger(const char* action) {
        auto* item = main->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        item->trigger();
    }
};

TEST_F(OnScreen, EveryWindowLiesInTheWorkArea) {
    startMain();
    expectOnScreen(main.get(), QPoint(ui::twips(2865), ui::twips(2790)));
    expectFixedWithoutMaximise(main.get());

    trigger("mnVer");
    QWidget* about = guitest::topLevel("frmAbout");
    expectOnScreen(about, QPoint(ui::twips(2340), ui::twips(1935)));
    expectFixedWithoutMaximise(about);
    about->close();

    trigger("mnSet");
    QWidget* set = guitest::topLevel("frmSet");
    expectOnScreen(set, QPoint(ui::twips(3375), ui::twips(3690)));
    set->close();
    guitest::processDeletes();

    guitest::click(main.get(), "Command2");
    QWidget* writeCsv = guitest::topLevel("frmWriteCsv");
    expectOnScreen(writeCsv, QPoint(ui::twips(4035), ui::twips(4020)));
    writeCsv->close();
    guitest::processDeletes();
}

TEST_F(OnScreen, TheFirstStartsSettingsWindowLiesInTheWorkArea) {
    // No settings: the settings window opens before the main window was ever
    // shown, so no frame of another window is there to go by.
    std::filesystem::remove(dir.file("QVT.ini"));
    startMain();
    expectOnScreen(guitest::topLevel("frmSet"), QPoint(ui::twips(3375), ui::twips(3690)));
}

TEST_F(OnScreen, AMessageBoxLiesInTheWorkArea) {
    startMain();
    // The real box: its place is the toolkit's, over the active window.
    main->activateWindow();
    platform::qt::QtMsgBox messages;
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        expectOnScreen(box, std::nullopt);
        looked = true;
        box->accept();
    });
    messages.show("ゲームが選択されてません。");
    EXPECT_TRUE(looked);
}

TEST_F(OnScreen, TheFolderPickerLiesInTheWorkArea) {
    startMain();
    // The real picker, over the settings window, as its 参照 buttons open it.
    trigger("mnSet");
    QWidget* set = guitest::topLevel("frmSet");
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(set));
    QApplication::setActiveWindow(set);
    platform::qt::QtFolderPicker picker;
    bool looked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        expectOnScreen(dialog, std::nullopt);
        // Fits: the whole frame is inside, so its buttons are too.
        const QRect available = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), available.width());
        EXPECT_LE(dialog->frameGeometry().height(), available.height());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_FALSE(buttons->buttons().isEmpty());
        for (const QAbstractButton* button : buttons->buttons()) {
            const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(available.contains(onScreen)) << button->text().toStdString();
        }
        looked = true;
        dialog->reject();
    });
    EXPECT_FALSE(picker.pick("フォルダを指定して下さい。").has_value());
    EXPECT_TRUE(looked);
    set->close();
    guitest::processDeletes();
}

}  // namespace
