// The windows as an assistive tool (a screen reader) meets them, through Qt's
// accessibility interface: what each control is called, what the list tells
// as the user moves through it, and the role of each window.

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/qt/GameListView.h"
#include "tests/support/AccessibleEvents.h"
#include "tests/support/GuiSupport.h"

using guitest::child;

namespace {

// The catalogue, in file order: names, makers, genres.
const char* const kGames[][3] = {
    {"Alpha Race", "Maker A", "RAC"},        {"Bravo Quest", "Maker B", "RPG"},
    {"忍者ツムジ 影の章", "Maker C", "ACT"}, {"Delta Force", "Maker D", "STG"},
    {"Echo Soccer", "Maker E", "SPT"},
};

std::string record(const char* const game[3], const std::string& rom) {
    return std::string("\"") + game[0] + "\",\"" + game[1] + "\",\"" + rom + "\",\"" + game[2] +
           "\"\r\n";
}

std::string catalogue() {
    std::string csv;  // UTF-8: the names read as written here
    for (int i = 0; i < 5; ++i) csv += record(kGames[i], "game" + std::to_string(i));
    return csv;
}

QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr);
    return iface;
}

std::string nameOf(QObject* object) {
    QAccessibleInterface* iface = accessible(object);
    return iface ? iface->text(QAccessible::Name).toStdString() : std::string();
}

// The names of what labels the control, as the tool reads its relations.
std::set<std::string> labelsOf(QObject* control) {
    std::set<std::string> names;
    QAccessibleInterface* iface = accessible(control);
    if (!iface) return names;
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
        if (relation & QAccessible::Label)
            names.insert(other->text(QAccessible::Name).toStdString());
    }
    return names;
}

// The main window on the catalogue above, and the tool's events while it is open.
class Accessibility : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeIni("[Tarvix]\r\n");
        writeCsv(catalogue());
        a11y.emplace();
    }
    void TearDown() override {
        WindowTest::TearDown();
        a11y.reset();
    }

    // Starts the main window and waits until it is active, the list focused.
    void open() {
        startMain();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list()->hasFocus(); }, 1000));
        QCoreApplication::processEvents();
    }
    platform::qt::GameListView* list() {
        return child<platform::qt::GameListView>(main.get(), "List1");
    }
    void clickRow(int n) {
        const QRect rect = list()->visualRect(list()->model()->index(n, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QWidget* openWindow(const char* name) {
        if (std::string(name) == "frmSet") main->mnSet_Click();
        if (std::string(name) == "frmWriteCsv") main->Command2_Click();
        if (std::string(name) == "frmAbout") main->mnVer_Click();
        if (std::string(name) == "frmEditCsv") {
            clickRow(0);
            main->mnEdit_Click();
        }
        if (std::string(name) == "frmQVT") return main.get();
        return guitest::topLevel(name);
    }

    // The last focus event names the row `row` of the list, by its text.
    void expectRowFocused(int row, const std::string& name) {
        const guitest::AccessibleEvent focus = a11y->last(QAccessible::Focus);
        EXPECT_EQ(focus.object, list());
        EXPECT_EQ(focus.role, QAccessible::ListItem);
        EXPECT_EQ(focus.row, row);
        EXPECT_EQ(focus.name, name);
    }

    std::optional<guitest::AccessibleEvents> a11y;
};

// Each way the row changes tells the tool the row now current, named by its
// text, after the list's own focus; the selected row is told too.
TEST_F(Accessibility, TheListTellsTheRowItMovesToByItsName) {
    open();
    QAccessibleInterface* listIface = accessible(list());
    ASSERT_NE(listIface, nullptr);
    EXPECT_EQ(listIface->role(), QAccessible::List);
    EXPECT_EQ(nameOf(list()), "ゲーム一覧");
    // The list took the focus: the row the focus made current follows it.
    expectRowFocused(0, "Alpha Race");

    const struct {
        const char* what;
        std::function<void()> act;
        int row;  // current and selected afterwards
        const char* name;
    } steps[] = {
        {"the first Down selects the current row", [&] { QTest::keyClick(list(), Qt::Key_Down); },
         0, "Alpha Race"},
        {"Down", [&] { QTest::keyClick(list(), Qt::Key_Down); }, 1, "Bravo Quest"},
        {"Down again", [&] { QTest::keyClick(list(), Qt::Key_Down); }, 2, "忍者ツムジ 影の章"},
        {"a click", [&] { clickRow(4); }, 4, "Echo Soccer"},
        {"type-ahead", [&] { QTest::keyClicks(list(), QStringLiteral("de")); }, 3, "Delta Force"},
        {"a refill that moves the game down a row",
         [&] {
             writeCsv(record(kGames[4], "new") + catalogue());
             main->findChild<QAction*>(QStringLiteral("Refresh"))->trigger();
         },
         4, "Delta Force"},
        {"Up", [&] { QTest::keyClick(list(), Qt::Key_Up); }, 3, "忍者ツムジ 影の章"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        a11y->events.clear();
        step.act();
        QCoreApplication::processEvents();  // the row is told once the event is done
        ASSERT_EQ(main->List1().listIndex(), step.row);
        ASSERT_FALSE(a11y->of(QAccessible::Focus).empty());
        expectRowFocused(step.row, step.name);
        EXPECT_EQ(a11y->last(QAccessible::SelectionAdd).name, step.name);
        EXPECT_EQ(a11y->last(QAccessible::SelectionAdd).row, step.row);
    }
}

// The game remembered from the last start is the row the tool hears when the
// window opens, after the list.
TEST_F(Accessibility, TheGameRememberedIsTheRowHeardAtStart) {
    open();
    clickRow(3);
    ASSERT_EQ(main->List1().listIndex(), 3);
    main.reset();
    a11y->events.clear();
    open();
    ASSERT_EQ(main->List1().listIndex(), 3);
    expectRowFocused(3, "Delta Force");
}

// The selected game's name, maker and genre are labelled by their captions,
// and the tool hears each new value as the value's name.
TEST_F(Accessibility, TheGameInformationIsLabelledByItsCaptionsAndToldWhenItChanges) {
    open();
    const struct {
        const char* value;
        const char* caption;
        int field;  // of kGames
    } labels[] = {
        {"Label4", "ゲーム名", 0},
        {"Label5", "メーカー", 1},
        {"Label6", "ジャンル", 2},
    };
    for (const int row : {2, 4}) {
        SCOPED_TRACE(row);
        a11y->events.clear();
        clickRow(row);
        for (const auto& l : labels) {
            SCOPED_TRACE(l.value);
            auto* value = child<QLabel>(main.get(), l.value);
            ASSERT_NE(value, nullptr);
            const std::string shown = kGames[row][l.field];
            EXPECT_EQ(nameOf(value), shown);
            EXPECT_EQ(labelsOf(value).count(l.caption), 1u);
            bool told = false;
            for (const guitest::AccessibleEvent& e : a11y->of(QAccessible::NameChanged)) {
                told = told || (e.object == value && e.name == shown);
            }
            EXPECT_TRUE(told) << "no name change with the new value";
        }
    }
}

// Every text box is named by its label's caption, and labelled by the label;
// each 参照 button says which directory it chooses while its caption stays;
// the other buttons and the check boxes are named by their captions. No two
// buttons of a window share a name, and no box or button is nameless.
TEST_F(Accessibility, EveryControlIsNamedByItsCaption) {
    open();
    const struct {
        const char* window;
        const char* control;
        const char* name;
    } named[] = {
        {"frmSet", "Text1", "Tarvixディレクトリ"},
        {"frmSet", "Text2", "ロムディレクトリ"},
        {"frmSet", "Text3", "画像ディレクトリ"},
        {"frmSet", "Command2", "Tarvixディレクトリを参照"},
        {"frmSet", "Command3", "ロムディレクトリを参照"},
        {"frmSet", "Command4", "画像ディレクトリを参照"},
        {"frmSet", "Command1", "設定保存"},
        {"frmWriteCsv", "Text1", "ゲーム名"},
        {"frmWriteCsv", "Text2", "メーカー"},
        {"frmWriteCsv", "Text3", "ジャンル"},
        {"frmWriteCsv", "Text4", "ロム名"},
        {"frmWriteCsv", "Command1", "書き込み！！"},
        {"frmEditCsv", "Text1", "ゲーム名"},
        {"frmEditCsv", "Text4", "ロム名"},
        {"frmEditCsv", "Command1", "書き込み！！"},
        {"frmQVT", "Command1", "Tarvixを起動"},
        {"frmQVT", "Command2", "CSVに書き込み"},
        {"frmAbout", "cmdOK", "OK"},
        {"frmAbout", "cmdSysInfo", "ｼｽﾃﾑ情報(S)..."},
    };
    for (const char* windowName : {"frmSet", "frmWriteCsv", "frmEditCsv", "frmQVT", "frmAbout"}) {
        SCOPED_TRACE(windowName);
        QWidget* window = openWindow(windowName);
        ASSERT_NE(window, nullptr);
        for (const auto& n : named) {
            if (std::string(n.window) != windowName) continue;
            SCOPED_TRACE(n.control);
            auto* control = child<QWidget>(window, n.control);
            ASSERT_NE(control, nullptr);
            const std::string name = n.name;
            EXPECT_EQ(nameOf(control), name);
            if (auto* box = qobject_cast<QLineEdit*>(control)) {
                EXPECT_EQ(accessible(box)->role(), QAccessible::EditableText);
                EXPECT_EQ(labelsOf(box).count(name), 1u) << "labelled by its caption";
            }
        }
        // The 参照 buttons keep their caption.
        if (std::string(windowName) == "frmSet") {
            for (const char* browse : {"Command2", "Command3", "Command4"})
                EXPECT_EQ(child<QAbstractButton>(window, browse)->text().toStdString(), "参照");
        }
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_FALSE(box->text().isEmpty());
            EXPECT_EQ(nameOf(box), box->text().toStdString());
        }
        std::set<std::string> buttonNames;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window)) continue;  // the menu bar's overflow button
            SCOPED_TRACE(button->objectName().toStdString());
            const std::string name = nameOf(button);
            EXPECT_FALSE(name.empty());
            EXPECT_TRUE(buttonNames.insert(name).second) << "two buttons named " << name;
        }
        for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
            SCOPED_TRACE(box->objectName().toStdString());
            EXPECT_FALSE(nameOf(box).empty());
        }
        if (window != main.get()) window->close();
        guitest::processDeletes();
    }
}

// The settings, add-entry and version windows are dialogs to the tool, named
// by their titles, while they stay the plain, modeless windows they are; the
// main window is a window.
TEST_F(Accessibility, TheChildWindowsAreDialogs) {
    open();
    const struct {
        const char* window;
        QAccessible::Role role;
    } windows[] = {
        {"frmSet", QAccessible::Dialog},     {"frmWriteCsv", QAccessible::Dialog},
        {"frmEditCsv", QAccessible::Dialog}, {"frmAbout", QAccessible::Dialog},
        {"frmQVT", QAccessible::Window},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        QWidget* window = openWindow(w.window);
        ASSERT_NE(window, nullptr);
        QAccessibleInterface* iface = accessible(window);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), w.role);
        EXPECT_EQ(nameOf(window), window->windowTitle().toStdString());
        EXPECT_EQ(qobject_cast<QDialog*>(window), nullptr);
        EXPECT_FALSE(window->isModal());
        if (window != main.get()) window->close();
        guitest::processDeletes();
    }
}

}  // namespace
