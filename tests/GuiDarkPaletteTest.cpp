// Under a dark palette (the Fusion style's usual dark one) every window draws
// its text in the palette's colours: no control keeps a colour of its own.

#include <QAction>
#include <QListView>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <string>
#include <vector>

#include "tests/support/DarkCheck.h"
#include "tests/support/GuiSupport.h"

using guitest::child;

namespace {

// Serves both as the application's palette and as the expected values in the tests. setColor()
// without a group writes all groups, so the three Disabled greys must come last or white would
// overwrite them.
QPalette darkPalette() {
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::PlaceholderText, Qt::gray);
    p.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
    p.setColor(QPalette::Disabled, QPalette::Text, Qt::gray);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    return p;
}

// Starts the main window under the dark palette and puts the application's former look back
// afterwards. Style and palette belong to the whole application, so without that later tests in
// the process would run dark.
class DarkPalette : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The name is kept, not the pointer: setStyle() deletes the style it replaces, so TearDown
        // has to create a new one.
        m_style = QApplication::style()->name();
        m_palette = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
        writeIni("[Tarvix]\r\n");
        writeCsv("\"Game One\",\"maker\",\"game1\",\"genre\"\r\n");
        startMain();
        // The game's name, maker and genre are shown too.
        QListView* list = child<QListView>(main.get(), "List1");
        list->setCurrentIndex(list->model()->index(0, 0));
    }
    void TearDown() override {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
        WindowTest::TearDown();
    }

    // Each window opened as the user opens it, checked, and closed again.
    template <typename Check>
    void forEachWindow(Check check) {
        // `check` runs while the window is open, before close() can lead to its deletion. A failed
        // ASSERT_NE leaves only this function: the windows after it go unchecked and the calling
        // test carries on.
        check(main.get());
        main->findChild<QAction*>(QStringLiteral("mnVer"))->trigger();
        QWidget* about = guitest::topLevel("frmAbout");
        ASSERT_NE(about, nullptr);
        check(about);
        about->close();
        main->findChild<QAction*>(QStringLiteral("mnSet"))->trigger();
        QWidget* set = guitest::topLevel("frmSet");
        ASSERT_NE(set, nullptr);
        check(set);
        set->close();
        guitest::processDeletes();
        guitest::click(main.get(), "Command2");
        // This local hides the fixture's writeCsv() for the rest of the function.
        QWidget* writeCsv = guitest::topLevel("frmWriteCsv");
        ASSERT_NE(writeCsv, nullptr);
        check(writeCsv);
        writeCsv->close();
        guitest::processDeletes();
    }

private:
    QString m_style;
    QPalette m_palette;
};

TEST_F(DarkPalette, NoControlKeepsAColourOfItsOwn) {
    const QPalette::ColorRole roles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                         QPalette::Window,     QPalette::Base, QPalette::Button};
    const QPalette dark = darkPalette();
    forEachWindow([&](QWidget* window) {
        // findChildren() goes through all levels but leaves out the window itself, so that is put
        // in first.
        std::vector<QWidget*> widgets = {window};
        for (QWidget* w : window->findChildren<QWidget*>()) widgets.push_back(w);
        for (QWidget* w : widgets) {
            const std::string name =
                window->objectName().toStdString() + "/" + w->objectName().toStdString();
            // A style sheet can colour a control without changing its palette, so the comparison
            // below would not notice it.
            EXPECT_TRUE(w->styleSheet().isEmpty()) << name;
            for (QPalette::ColorRole role : roles) {
                // A widget's palette answers for its present state, while `dark` answers for the
                // active one. A disabled control would give grey for the three text roles against
                // the white expected, so this holds only while the controls are enabled.
                EXPECT_EQ(w->palette().color(role), dark.color(role)) << name << " role " << role;
            }
        }
    });
}

TEST_F(DarkPalette, EveryLabelIsDrawnLightOnTheDarkBackground) {
    const QColor background = darkPalette().color(QPalette::Window);
    // The palette test above compares settings; this one hands each window to the label check
    // together with the expected background, 53, 53, 53.
    forEachWindow([&](QWidget* window) { guitest::expectLabelsLightOn(window, background); });
}

}  // namespace
