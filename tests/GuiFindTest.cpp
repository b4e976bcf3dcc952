#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/GuiSupport.h"
#include "text/Cp932.h"

using guitest::child;

namespace {

// Types into the focused widget: a key in angle brackets (<F3>, <S-F3>,
// <C-F>, <C-A>, <Enter>, <Esc>, <BS>, <Del>, <Home>, <F2>), ASCII as keys, and
// anything else a character at a time as an input method commits it (the
// test library has keys for ASCII only).
void type(const std::string& keys) {
    static const std::map<std::string, std::pair<Qt::Key, Qt::KeyboardModifiers>> kKeys = {
        {"F3", {Qt::Key_F3, Qt::NoModifier}},        {"S-F3", {Qt::Key_F3, Qt::ShiftModifier}},
        {"C-F", {Qt::Key_F, Qt::ControlModifier}},   {"C-A", {Qt::Key_A, Qt::ControlModifier}},
        {"Enter", {Qt::Key_Return, Qt::NoModifier}}, {"Esc", {Qt::Key_Escape, Qt::NoModifier}},
        {"BS", {Qt::Key_Backspace, Qt::NoModifier}}, {"Del", {Qt::Key_Delete, Qt::NoModifier}},
        {"Home", {Qt::Key_Home, Qt::NoModifier}},    {"F2", {Qt::Key_F2, Qt::NoModifier}},
    };
    const QString text = QString::fromStdString(keys);
    for (qsizetype i = 0; i < text.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << keys;
        if (text[i] == u'<') {
            const qsizetype end = text.indexOf(u'>', i);
            const auto key = kKeys.find(text.mid(i + 1, end - i - 1).toStdString());
            ASSERT_NE(key, kKeys.end()) << keys;
            QTest::keyClick(focus, key->second.first, key->second.second);
            i = end;
        } else if (text[i].unicode() < 0x80) {
            QTest::keyClick(focus, text[i].toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(text[i]));
            QApplication::sendEvent(focus, &commit);
        }
    }
}

class Find : public guitest::WindowTest {
protected:
    void writeNames(const std::vector<std::string>& names) {
        writeIni("[Tarvix]\r\n");
        std::string csv;
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string bytes;
            EXPECT_EQ(text::cp932::encode(names[i], bytes), "") << names[i];
            csv += "\"" + bytes + "\",\"m\",\"game" + std::to_string(i) + "\",\"g\"\r\n";
        }
        writeCsv(csv);
    }
    // Starts the main window, active and with the list focused, as after a start.
    frmQVT& start() {
        frmQVT& w = startMain();
        QApplication::setActiveWindow(&w);
        child<QListView>(&w, "List1")->setFocus();
        return w;
    }
};

// The find box through its keys, step by step, against a code page 932
// catalogue: each change of the text selects the first match, the names that
// start with it before those that hold it further in, folded as type-ahead
// folds; Enter and F3 go on and Shift+F3 back, wrapping; a text no name holds
// keeps the row and the box says so; F2 and Delete edit the box's text; Esc
// closes the box and keeps the row; the list's own type-ahead finds prefixes
// only.
TEST_F(Find, TypedTextSelectsTheMatchesStartsFirstThenInsideWrapping) {
    const std::vector<std::string> kNames = {
        "ﾊｲﾊﾟｰﾚｰｽ",          // 0
        "忍者ハヤテ",        // 1
        "ハヤテ伝説",        // 2
        "はやて外伝 忍者",   // 3
        "ソウル忍者",        // 4
        "Soccer Kids",       // 5
        "表裏ダンジョン",    // 6
        "ゾーンファイター",  // 7
    };
    writeNames(kNames);
    const struct {
        const char* keys;
        int row;                     // selected afterwards (-1: none)
        bool notFound;               // the box says 見つかりません
        bool open;                   // the box is shown
        const char* text = nullptr;  // the box's text, where it matters
    } kSteps[] = {
        {"<C-F>", -1, false, true},
        // ハ finds ﾊｲﾊﾟｰﾚｰｽ first; ハヤ and ハヤテ then the names that start so.
        {"ハヤテ", 2, false, true},
        {"<F3>", 3, false, true},     // はやて外伝: hiragana
        {"<F3>", 1, false, true},     // 忍者ハヤテ: further in, after every start
        {"<Enter>", 2, false, true},  // back to the first
        {"<S-F3>", 1, false, true},   // back from the first to the last
        {"<S-F3>", 3, false, true},
        {"<C-A>忍者", 1, false, true},
        {"<F3>", 3, false, true},
        {"<F3>", 4, false, true},
        {"<F3>", 1, false, true},
        {"<C-A>soc", 5, false, true},             // letter case
        {"<C-A>ｿｳﾙ", 4, false, true},             // half-width against full-width
        {"<C-A>ﾀﾞﾝｼﾞｮﾝ", 6, false, true},         // further in, voiced pairs joined
        {"<C-A>xyz", 6, true, true},              // no match: the row stays
        {"<F3>", 6, true, true},                  // nor does going on move it
        {"<BS><BS><BS>", 6, false, true, ""},     // an empty box says nothing
        {"abc<Home><Del>", 6, true, true, "bc"},  // Delete edits the box's text
        {"<F2>", 6, true, true, "bc"},            // and F2 is the box's too
        {"<Esc>", 6, true, false},
        {"<C-F><C-A>ハヤテ<Esc>", 2, false, false},
        // The list's own type-ahead from row 2: 忍者 starts row 1 only; rows
        // 3 and 4, which come first, hold it further in.
        {"忍者", 1, false, false},
        {"<C-F>ゾーン", 7, false, true, "ゾーン"},  // opened again, the old text selected
    };
    frmQVT& w = start();
    auto* view = child<QListView>(&w, "List1");
    auto* box = child<QWidget>(view, "FindBox");
    auto* edit = child<QLineEdit>(box, "FindText");
    auto* status = child<QLabel>(box, "FindStatus");
    ASSERT_TRUE(view && box && edit && status);
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("ゲームを探す"));
    EXPECT_EQ(status->text(), QStringLiteral("見つかりません"));
    // Keys a later change may give the list; the box keeps them.
    int listKeys = 0;
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Delete}) {
        auto* action = new QAction(&w);
        action->setShortcut(key);
        w.addAction(action);
        QObject::connect(action, &QAction::triggered, [&] { ++listKeys; });
    }
    const QRect listPlace = view->geometry();
    // The list's type-ahead: every key a new search.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(0);
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.keys);
        type(step.keys);
        EXPECT_EQ(w.List1().listIndex(), step.row);
        EXPECT_EQ(box->isVisible(), step.open);
        if (step.open) {
            EXPECT_EQ(status->isVisible(), step.notFound);
            EXPECT_EQ(QApplication::focusWidget(), edit);
            EXPECT_TRUE(view->rect().contains(box->geometry())) << "inside the list";
            EXPECT_GT(box->geometry().top(), view->height() / 2) << "over its bottom edge";
        } else {
            EXPECT_EQ(QApplication::focusWidget(), view);
        }
        if (step.text) {
            EXPECT_EQ(edit->text().toStdString(), step.text);
        }
        if (step.row >= 0) {
            EXPECT_EQ(child<QLabel>(&w, "Label4")->text().toStdString(), kNames[step.row])
                << "the game shown";
        }
        EXPECT_EQ(view->geometry(), listPlace) << "the list stays where it is";
    }
    EXPECT_EQ(listKeys, 0);
    QApplication::setKeyboardInputInterval(interval);
}

// In the demo, ツムジ typed into the find box selects 忍者ツムジ 影の章 and shows it.
TEST_F(Find, TsumujiInTheDemoSelectsTheNinjaGame) {
    for (const char* file : {"QVT.CSV", "QVT.ini"}) {
        std::filesystem::copy_file(std::filesystem::path(TARVIX_DEMO_DIR) / file, dir.file(file));
    }
    frmQVT& w = start();
    type("<C-F>ツムジ");
    EXPECT_EQ(child<QLabel>(&w, "Label4")->text().toStdString(), "忍者ツムジ 影の章");
    EXPECT_EQ(child<QLabel>(&w, "Label5")->text().toStdString(), "月影堂");
}

}  // namespace
