/*
 * Drives the Qt message box, folder picker, check box and command button through real widgets and
 * events, then compares what they show and return. The two dialogs block their caller in a nested
 * event loop, so each test queues its answer with whenShown first and only then opens the dialog.
 * That answer runs while the dialog is up, looks at it and closes it, which lets the blocked call
 * return its result. The control test needs no such loop: it sends clicks and keys straight to the
 * widgets and counts the clicked signals.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/qt/QtCheckBox.h"
#include "platform/qt/QtCommandButton.h"
#include "platform/qt/QtFolderPicker.h"
#include "platform/qt/QtMsgBox.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs `answer` on the modal dialog once it is up, from inside its event loop.
template <typename Dialog>
void whenShown(std::function<void(Dialog*)> answer) {
    // A zero timer fires only when an event loop next runs, and that is the loop of the dialog
    // opened after this call. The callback is captured by value because whenShown has returned by
    // then.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

// Copied out of the box while it is open, so that the checks after show() don't depend on the
// dialog still existing.
struct BoxSeen {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

TEST(QtMsgBox, ButtonsIconsDefaultsAndAnswers) {
    const struct {
        int buttons;
        const char* title;
        QMessageBox::StandardButton press;  // NoButton: Esc
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton defaultButton;
        int answer;
    } cases[] = {
        {platform::kMsgOk, "", QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok,
         QMessageBox::Ok, platform::kAnswerOk},
        {platform::kMsgYesNoStop, "設定ファイル更新", QMessageBox::Yes, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, platform::kAnswerYes},
        {platform::kMsgYesNoStop, "", QMessageBox::No, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, platform::kAnswerNo},
        // Esc (and the close box) on a Yes/No box is No, never Yes.
        {platform::kMsgYesNoStop, "", QMessageBox::NoButton, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, platform::kAnswerNo},
    };
    platform::qt::QtMsgBox box;
    for (const auto& c : cases) {
        BoxSeen seen;
        const QMessageBox::StandardButton press = c.press;
        whenShown<QMessageBox>([&seen, press](QMessageBox* b) {
            seen = {b->windowTitle(), b->text(), b->icon(), b->standardButtons(),
                    b->standardButton(b->defaultButton())};
            if (press == QMessageBox::NoButton) {
                // Closes the box with no button clicked, so there is no Yes or No to read back;
                // the last row expects kAnswerNo for it.
                b->reject();
            } else {
                b->button(press)->click();
            }
        });
        const int answer = box.show("<b>not markup</b>", c.buttons, c.title);
        EXPECT_EQ(answer, c.answer) << c.buttons;
        // An empty title falls back to the application's: for "" the first character is 0, so
        // kAppTitle is expected, and only the second row expects its own title.
        EXPECT_EQ(seen.title.toStdString(), *c.title ? c.title : platform::kAppTitle);
        EXPECT_EQ(seen.text.toStdString(), "<b>not markup</b>");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.shown);
        EXPECT_EQ(seen.defaultButton, c.defaultButton);
    }
}

// The user's configuration directory when the program started.
std::string configStartedWith() {
    using testsupport::TestHome;
    const std::optional<std::string> config = TestHome::startedWith("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts. With "/x/cfg" the result is "/x/cfg"; with "cfg",
    // or with the variable unset, it is $HOME/.config.
    if (config && config->starts_with('/')) return *config;
    return TestHome::startedWith("HOME").value_or("") + "/.config";
}

// A missing file gives nullopt and an empty one gives "", so comparing before and after also
// notices a file that was newly created.
std::optional<std::string> contentsOf(const std::string& path) {
    if (!testsupport::exists(path)) return std::nullopt;
    return testsupport::readFile(path);
}

TEST(QtFolderPicker, GivesTheChosenDirectoryOrNothing) {
    testsupport::TempDir dir;
    const std::string chosen = dir.file("my ゲーム dir");
    std::filesystem::create_directory(chosen);
    platform::qt::QtFolderPicker picker;

    whenShown<QFileDialog>([&chosen](QFileDialog* d) {
        EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
        d->setDirectory(QString::fromStdString(chosen));
        d->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, through the public base
    });
    // Qt's dialog remembers its state (the folder it showed last) in the user's
    // configuration: the program's own, never the one it was started with.
    const std::string theUsers = configStartedWith() + "/QtProject.conf";
    // Must be read before pick(), which is what could make Qt write its state.
    const std::optional<std::string> theUsersBefore = contentsOf(theUsers);
    const auto got = picker.pick("フォルダを指定して下さい。");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, chosen);
    EXPECT_EQ(contentsOf(theUsers), theUsersBefore) << theUsers;
    const testsupport::TestHome* home = testsupport::TestHome::outermost();
    ASSERT_NE(home, nullptr) << "the program runs in no home of its own";
    // Shows that Qt did save its state; without this, the unchanged user's file would prove
    // nothing.
    EXPECT_TRUE(testsupport::exists(home->file(".config/QtProject.conf")));

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(picker.pick("フォルダを指定して下さい。").has_value());
}

}  // namespace

namespace {

TEST(QtControls, CheckBoxValuesAndButtonFlags) {
    QWidget window;
    auto* box = new platform::qt::QtCheckBox(QStringLiteral("VSyncを有効に"), &window);
    auto* edit = new QLineEdit(&window);
    auto* ok = new platform::qt::QtCommandButton(QStringLiteral("OK"), &window);
    auto* cancel = new platform::qt::QtCommandButton(QStringLiteral("Cancel"), &window);
    edit->move(0, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    // 2 is greyed; a click on it checks the box, the next clears it.
    for (int v : {0, 1, 2}) {
        // The loop ends on 2, the state the clicks below start from: 2, then 1, 0 and 1. Qt
        // numbers these states differently, PartiallyChecked being 1 and Checked 2, so value()
        // can't be a plain cast of checkState().
        box->setValue(v);
        EXPECT_EQ(box->value(), v);
    }
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->value(), 1);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->value(), 0);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->value(), 1) << "the user never greys a box";

    int oks = 0, cancels = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(oks + cancels, 0) << "no flags, no shortcuts";
    ok->setDefaultButton(true);
    cancel->setCancelButton(true);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(cancels, 1);
    // Enter on a focused button presses that one, not the default; once a key.
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    QTest::keyClick(cancel, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyPress(cancel, Qt::Key_Return);
    // The final true marks an auto-repeat, as sent while a key is held down. Press, repeat and
    // release must add one click, not two: 1 from Esc, 2 from the key clicks and 1 here make 4.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(cancel, &held);
    QTest::keyRelease(cancel, Qt::Key_Return);
    EXPECT_EQ(oks, 2);
    EXPECT_EQ(cancels, 4);
    edit->setFocus();
    // Clearing the flag must take the keys away again. The focus goes back to the edit first,
    // since Return on a focused button would press that button.
    ok->setDefaultButton(false);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(oks, 2);
}

}  // namespace
