#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QListView>
#include <string>
#include <vector>

#include "tests/support/GuiSupport.h"
#include "text/Cp932.h"

using guitest::child;

namespace {

// The game list with an input method: what it composes is shown in a box over
// the list's bottom edge, and what it commits is one type-ahead search.
class InputMethod : public guitest::WindowTest {
protected:
    // A code page 932 catalogue of `names`, then 40 more, so that the list
    // scrolls. The ROM names are new each time, so no game is remembered from
    // the window before.
    void writeNames(const std::vector<std::string>& names) {
        writeIni("[Tarvix]\r\n");
        std::string csv;
        ++m_catalogues;
        const auto add = [&](const std::string& name) {
            std::string bytes;
            EXPECT_EQ(text::cp932::encode(name, bytes), "") << name;
            const std::string rom =
                "g" + std::to_string(m_catalogues) + "_" + std::to_string(csv.size());
            csv += "\"" + bytes + "\",\"m\",\"" + rom + "\",\"g\"\r\n";
        };
        for (const std::string& name : names) add(name);
        for (int i = 0; i < 40; ++i) add("ゲーム" + std::to_string(i));
        writeCsv(csv);
    }

    // An input method event: the text it composes, its cursor at the end, and
    // what it commits.
    static void compose(QWidget* to, const QString& preedit, const QString& commit = {}) {
        QList<QInputMethodEvent::Attribute> attributes;
        attributes.append({QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1, {}});
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit);
        QApplication::sendEvent(to, &event);
    }

    // What the input method asks the focused widget, as the platform's input context asks.
    static QVariant ask(QWidget* to, Qt::InputMethodQuery query) {
        QInputMethodQueryEvent event(query);
        QApplication::sendEvent(to, &event);
        return event.value(query);
    }

private:
    int m_catalogues = 0;
};

// A committed さ selects the first name that starts with サ in any of its
// forms (full-width, half-width, hiragana), whichever comes first; ザ in its
// forms comes before them and is another kana. While the input method
// composes, its text shows in a box inside the list over its bottom edge, the
// list itself stays where it was, its last row still scrolls into view above
// the box, and F2 and Delete stop at the list; once it commits the box goes
// and those keys reach the window again.
TEST_F(InputMethod, PreeditShowsOverTheListsBottomAndACommitFindsEveryFormOfTheKana) {
    const std::vector<std::string> kBefore = {"アクション", "ｻﾞｳﾙｽ", "ざくろ"};
    const std::vector<std::vector<std::string>> kOrders = {
        {"サッカー", "ｻｲﾚﾝ", "さくら大戦"},
        {"ｻｲﾚﾝ", "さくら大戦", "サッカー"},
        {"さくら大戦", "サッカー", "ｻｲﾚﾝ"},
    };
    for (const std::vector<std::string>& order : kOrders) {
        SCOPED_TRACE("first of the forms: " + order[0]);
        std::vector<std::string> names = kBefore;
        names.insert(names.end(), order.begin(), order.end());
        writeNames(names);
        frmQVT& w = startMain();
        QApplication::setActiveWindow(&w);
        // The list's own keys, F2 (edit) and Delete: they must not act while composing.
        int f2 = 0;
        int del = 0;
        auto* rename = w.findChild<QAction*>(QStringLiteral("mnEdit"));
        auto* remove = w.findChild<QAction*>(QStringLiteral("mnDelete"));
        ASSERT_TRUE(rename && remove);
        QObject::connect(rename, &QAction::triggered, [&] { ++f2; });
        QObject::connect(remove, &QAction::triggered, [&] { ++del; });

        auto* view = child<QListView>(&w, "List1");
        auto* box = child<QWidget>(view, "ListPreedit");
        ASSERT_TRUE(view && box);
        view->setFocus();
        const QRect listPlace = view->geometry();
        EXPECT_TRUE(ask(view, Qt::ImEnabled).toBool()) << "the list takes an input method";
        // Qt hands keys to an input method only while the focus widget says it
        // takes one; the item views' own focus and current-row handling set
        // that by whether a row can be edited, which no game row can.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Up);
        EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled)) << "after the row moved";
        view->clearFocus();
        view->setFocus();
        EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled)) << "after the focus came back";
        view->clearSelection();
        view->setCurrentIndex(QModelIndex());
        EXPECT_FALSE(box->isVisible());

        compose(view, QStringLiteral("s"));
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->accessibleDescription(), QStringLiteral("s"));
        compose(view, QStringLiteral("さ"));
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->accessibleDescription(), QStringLiteral("さ"));
        EXPECT_EQ(w.List1().listIndex(), -1) << "composing searches nothing yet";
        // Inside the list, over its bottom edge, the list where it was; the
        // candidate window goes by the box.
        EXPECT_TRUE(view->rect().contains(box->geometry()));
        EXPECT_GT(box->geometry().top(), view->height() / 2);
        EXPECT_EQ(view->geometry(), listPlace);
        const QRect cursor = ask(view, Qt::ImCursorRectangle).toRect();
        EXPECT_TRUE(box->geometry().intersects(cursor))
            << "cursor at " << cursor.x() << "," << cursor.y();
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        view->scrollTo(last);
        const QRect lastRow = view->visualRect(last).translated(view->viewport()->pos());
        // (Rows are wider than the list: names scroll across.)
        const QRect rows = view->viewport()->geometry();
        EXPECT_GE(lastRow.top(), rows.top());
        EXPECT_LE(lastRow.bottom(), rows.bottom()) << "the last row in view, whole";
        EXPECT_LT(lastRow.bottom(), box->geometry().top()) << "the last row above the box";

        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClick(view, Qt::Key_Delete);
        EXPECT_EQ(f2 + del, 0) << "F2 and Delete while composing";

        compose(view, QString(), QStringLiteral("さ"));
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(w.List1().listIndex(), static_cast<int>(kBefore.size()));
        EXPECT_EQ(child<QLabel>(&w, "Label4")->text().toStdString(), order[0]);
        // Delete asks (the fake box answers other than Yes); F2 opens the edit
        // window, which is closed again.
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_F2);
        EXPECT_EQ(f2, 1);
        EXPECT_EQ(del, 1);
        if (QWidget* edit = guitest::topLevel("frmEditCsv")) edit->close();
        guitest::processDeletes();
        ASSERT_TRUE(w.isVisible());
        QApplication::setActiveWindow(&w);
        view->setFocus();

        // The focus leaving ends a composition: its box goes with it.
        compose(view, QStringLiteral("か"));
        EXPECT_TRUE(box->isVisible());
        child<QWidget>(&w, "Command1")->setFocus();
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(view->geometry(), listPlace);
        main.reset();
    }
}

}  // namespace
