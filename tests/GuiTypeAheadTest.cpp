#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <string>

#include "tests/support/GuiSupport.h"

using guitest::child;

namespace {

// The catalogue of the table below, in file order.
const char* const kNames[] = {
    "ＳＯＣＣＥＲ９８",    // 0: full-width letters and digits
    "ﾀｰﾎﾞ ﾚｰｻｰ",           // 1: half-width katakana, ﾎﾞ a voiced pair
    "ダンジョン",          // 2
    "たいむ",              // 3: hiragana
    "ターボ・レーサー２",  // 4
    "Soccer Kids",         // 5
    "パズル",              // 6
};

class TypeAhead : public guitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        writeIni("[Tarvix]\r\n");
        std::string csv;  // UTF-8: the names read as written here
        for (const char* name : kNames)
            csv += std::string("\"") + name + "\",\"m\",\"r\",\"g\"\r\n";
        writeCsv(csv);
        m_interval = QApplication::keyboardInputInterval();
    }
    void TearDown() override {
        QApplication::setKeyboardInputInterval(m_interval);
        WindowTest::TearDown();
    }

    // Types `text` one character at a time: ASCII as keys, anything else as an
    // input method commits it (the test library has keys for ASCII only).
    static void type(QListView* view, const QString& text, bool oneCommit) {
        if (oneCommit) {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(view, &commit);
            return;
        }
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(view, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(view, &commit);
            }
        }
    }

private:
    int m_interval = 0;
};

// Typed keys select the next name that starts with them, forgiving width,
// kana and case; keys within the pause extend the prefix, and a search after
// a pause starts after the selected row and wraps to the top.
TEST_F(TypeAhead, SelectsTheNextNameStartingWithWhatWasTypedWhateverItsWidthKanaAndCase) {
    const struct {
        const char* typed;
        bool oneCommit;  // as one input method commit, else a character at a time
        int row;         // selected afterwards
        const char* why;
    } steps[] = {
        // ﾀ, ﾀｰ match row 1; ﾀｰﾎ matches nothing (ﾎﾞ is ボ), so the row stays;
        // ﾀｰﾎﾞ matches row 1 again: each key extends the prefix.
        {"ﾀｰﾎﾞ", false, 1, "half-width keys extend the prefix"},
        {"ターボ", true, 4, "full-width against half-width: the next match after the row"},
        {"たーぼ", true, 1, "hiragana against half-width katakana, wrapping to the top"},
        // ﾀ finds たいむ (row 3); ﾀﾞ then is ダ and finds ダンジョン after wrapping.
        {"ﾀﾞ", false, 2, "a voiced half-width pair against its composed form"},
        {"soc", false, 5, "letter case"},
        {"ｓｏｃｃｅｒ９", true, 0, "full-width letters and digits against ASCII, wrapping"},
        {"ぱ", true, 6, "hiragana against katakana"},
        {"x", false, 6, "no match: the row stays"},
        {"s", false, 0, "a new search starts after the row, wrapping"},
        {"S", false, 5, "and again after the new row"},
    };
    frmQVT& w = startMain();
    auto* view = child<QListView>(&w, "List1");
    ASSERT_NE(view, nullptr);
    view->setFocus();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        const QString typed = QString::fromUtf8(step.typed);
        // The pause before each step, without waiting it out: an interval of
        // 0 makes the first key a new search, a long one keeps the rest in it.
        QApplication::setKeyboardInputInterval(0);
        QTest::qWait(5);
        if (step.oneCommit) {
            type(view, typed, true);
        } else {
            type(view, typed.left(1), false);
            QApplication::setKeyboardInputInterval(60'000);
            type(view, typed.mid(1), false);
        }
        QApplication::setKeyboardInputInterval(60'000);
        EXPECT_EQ(w.List1().listIndex(), step.row) << step.typed;
        // The selection shows the game, as a click would.
        EXPECT_EQ(child<QLabel>(&w, "Label4")->text().toStdString(), kNames[step.row]);
    }
}

}  // namespace
