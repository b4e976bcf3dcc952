#include <QAction>
#include <QListView>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/GuiSupport.h"

using guitest::child;

namespace {

// The keyboard across the windows: Enter on a focused button, and the focus
// when a child window closes.
class Keys : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeIni("[Tarvix]\r\n");
        writeCsv("\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
        startMain();
        QApplication::setActiveWindow(main.get());
    }
    QWidget* opened(const char* name) {
        QWidget* w = guitest::topLevel(name);
        EXPECT_NE(w, nullptr) << name;
        if (w) QApplication::setActiveWindow(w);
        return w;
    }
    void trigger(const char* action) { main->findChild<QAction*>(action)->trigger(); }
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (const auto& shown : services.messages.shown) out.push_back(shown.prompt);
        return out;
    }
    QListView* list() { return child<QListView>(main.get(), "List1"); }
};

// Return and the keypad's Enter press the focused button, in every window; in
// the version window the OK button's Enter for the whole window does not take
// the key from the other button.
TEST_F(Keys, EnterPressesTheFocusedButton) {
    const struct {
        const char* what;
        std::function<QWidget*()> window;  // opens it
        const char* button;
        std::vector<std::string> prompts;  // what the press shows
        const char* opens = nullptr;       // a window the press opens
    } cases[] = {
        {"main, add entry", [&] { return main.get(); }, "Command2", {}, "frmWriteCsv"},
        {"main, launch", [&] { return main.get(); }, "Command1", {"ゲームが選択されてません。"}},
        {"add entry, write",
         [&] {
             guitest::click(main.get(), "Command2");
             return opened("frmWriteCsv");
         },
         "Command1",
         {"書き込んでいない場所があります。"}},
        {"settings, save",
         [&] {
             trigger("mnSet");
             return opened("frmSet");
         },
         "Command1",
         {"設定ファイルに書き込みますか？", "   書き込まずに終了します。"}},
        {"version, system information",
         [&] {
             trigger("mnVer");
             return opened("frmAbout");
         },
         "cmdSysInfo",
         {"現時点ではｼｽﾃﾑ情報を使用できません"}},
    };
    for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::KeypadModifier}) {
        const Qt::Key key = modifiers == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (key == Qt::Key_Return ? ", Return" : ", Enter"));
            services.messages.shown.clear();
            QWidget* window = c.window();
            ASSERT_NE(window, nullptr);
            auto* button = child<QPushButton>(window, c.button);
            button->setFocus();
            ASSERT_TRUE(button->hasFocus());
            QTest::keyClick(button, key, modifiers);
            EXPECT_EQ(prompts(), c.prompts);
            if (c.opens) {
                QWidget* other = guitest::topLevel(c.opens);
                EXPECT_TRUE(other && other->isVisible()) << c.opens;
                if (other) other->close();
            }
            if (window != main.get()) {
                // The window the key went to stays open when its button says so.
                if (window->isVisible()) window->close();
            }
            guitest::processDeletes();
            ASSERT_TRUE(main->isVisible());
            QApplication::setActiveWindow(main.get());
        }
    }
    // With the focus on OK, Enter still closes the version window.
    trigger("mnVer");
    QWidget* about = opened("frmAbout");
    child<QPushButton>(about, "cmdOK")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    guitest::processDeletes();
    EXPECT_EQ(guitest::topLevel("frmAbout"), nullptr);
}

// When a child window closes, the list has the focus: the arrow keys and Enter
// work at once.
TEST_F(Keys, TheListHasTheFocusWhenAChildWindowCloses) {
    const struct {
        const char* what;
        std::function<void()> open;
        const char* window;
    } cases[] = {
        {"settings", [&] { trigger("mnSet"); }, "frmSet"},
        {"add entry", [&] { guitest::click(main.get(), "Command2"); }, "frmWriteCsv"},
        {"version", [&] { trigger("mnVer"); }, "frmAbout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        child<QWidget>(main.get(), "Command1")->setFocus();
        ASSERT_FALSE(list()->hasFocus());
        c.open();
        QWidget* w = opened(c.window);
        ASSERT_NE(w, nullptr);
        w->close();
        guitest::processDeletes();
        ASSERT_TRUE(main->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }, 1000));
        // The first arrow key selects the game.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(main->List1().listIndex(), 0);
    }
}

}  // namespace
