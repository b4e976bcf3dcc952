#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "platform/qt/GameListView.h"
#include "tests/support/AccessibleEvents.h"

namespace {

// Numbered rows that note every row a view asks the model about.
class WatchedRows final : public QAbstractListModel {
public:
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override {
        asked.insert(row);
        return QAbstractListModel::index(row, column, parent);
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        asked.insert(index.row());
        if (role != Qt::DisplayRole) return {};
        return QStringLiteral("Row %1").arg(index.row());
    }
    void refill(int rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

    mutable std::set<int> asked;

private:
    int m_rows = 0;
};

// QListView lays a refill out in a pass that asks the model about every row;
// the list places its rows by their numbers instead. Should a Qt update bring
// that pass back by a path the list does not override, a refill of a long
// list would again cost a visit to every row: here the model would be asked
// about rows far out of view.
TEST(GameListView, ARefillAsksTheModelOnlyAboutTheRowsItShows) {
    WatchedRows model;
    platform::qt::GameListView view;
    view.setModel(&model);
    view.resize(200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    for (const int rows : {200'000, 150'000}) {
        SCOPED_TRACE(rows);
        model.asked.clear();
        model.refill(rows);
        QCoreApplication::processEvents();  // the posted layout
        view.grab();                        // a paint of every row in view
        const std::set<int> asked = model.asked;

        const int h = view.visualRect(model.index(0, 0)).height();
        ASSERT_GT(h, 0);
        const int lastShown = (view.viewport()->height() - 1) / h;
        for (int row = 0; row <= lastShown; ++row) EXPECT_EQ(asked.count(row), 1u) << row;
        int beyond = 0;  // besides the last row, whose size hint is every row's
        for (const int row : asked) {
            if (row > lastShown && row != rows - 1) ++beyond;
        }
        EXPECT_EQ(beyond, 0) << "rows out of view asked about";

        // A row lies where its number puts it, whether or not it was ever shown.
        const int far = rows / 2;
        view.scrollTo(model.index(far, 0), QAbstractItemView::PositionAtTop);
        EXPECT_EQ(view.verticalScrollBar()->value(), far);
        for (const int below : {0, 1, 3}) {
            const QRect rect = view.visualRect(model.index(far + below, 0));
            EXPECT_EQ(rect.top(), below * h) << below;
            EXPECT_EQ(rect.height(), h) << below;
            EXPECT_EQ(view.indexAt(rect.center()).row(), far + below) << below;
        }
        view.scrollToTop();
    }
}

// An assistive tool hears of each row the list moves to, by the row's text, and
// of each row selected and deselected. At a million rows that asks the model
// about no row but those in view, those told of, and the last (whose size is
// every row's): a layout pass over the rows, or an event that lists them,
// would ask about all of them.
TEST(GameListView, AccessibilityHearsOfEachRowMovedToWithoutAskingAboutTheOthers) {
    guitest::AccessibleEvents a11y;
    WatchedRows model;
    platform::qt::GameListView view;
    view.setModel(&model);
    const int rows = 1'000'000;
    model.refill(rows);
    view.resize(200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QCoreApplication::processEvents();  // the row is told once Qt has told of the list
    ASSERT_TRUE(view.hasFocus());
    // The focus made the first row current: the tool hears it after the list.
    ASSERT_FALSE(a11y.of(QAccessible::Focus).empty());
    EXPECT_EQ(a11y.last(QAccessible::Focus).name, "Row 0");
    EXPECT_EQ(a11y.last(QAccessible::Focus).role, QAccessible::ListItem);

    const int h = view.visualRect(model.index(0, 0)).height();
    ASSERT_GT(h, 0);
    const int page = std::max(1, (view.viewport()->height() - h) / h);  // the rows in view less one
    const struct {
        Qt::Key key;
        int row;       // current and selected afterwards
        int deselect;  // the row deselected; -1 none
    } steps[] = {
        {Qt::Key_Down, 0, -1},  // the first arrow key selects the current row
        {Qt::Key_Down, 1, 0},
        {Qt::Key_End, rows - 1, 1},
        {Qt::Key_Up, rows - 2, rows - 1},
        {Qt::Key_PageUp, rows - 2 - page, rows - 2},
        {Qt::Key_Home, 0, rows - 2 - page},
        {Qt::Key_PageDown, page, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.row);
        model.asked.clear();
        a11y.events.clear();
        QTest::keyClick(&view, step.key);
        QCoreApplication::processEvents();
        const std::set<int> asked = model.asked;
        ASSERT_EQ(view.currentIndex().row(), step.row);
        const std::string name = "Row " + std::to_string(step.row);

        const std::vector<guitest::AccessibleEvent> focus = a11y.of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1u) << "the row is told once a move";
        EXPECT_EQ(focus[0].object, &view);
        EXPECT_EQ(focus[0].child, step.row);
        EXPECT_EQ(focus[0].role, QAccessible::ListItem);
        EXPECT_EQ(focus[0].name, name);
        EXPECT_EQ(focus[0].row, step.row);
        EXPECT_EQ(a11y.last(QAccessible::SelectionAdd).name, name);
        if (step.deselect >= 0) {
            EXPECT_EQ(a11y.last(QAccessible::SelectionRemove).name,
                      "Row " + std::to_string(step.deselect));
        } else {
            EXPECT_TRUE(a11y.of(QAccessible::SelectionRemove).empty());
        }

        const int firstShown = view.indexAt(QPoint(0, 0)).row();
        const int lastShown = firstShown + view.viewport()->height() / h;
        for (const int row : asked) {
            const bool told = row == step.row || row == step.deselect;
            EXPECT_TRUE(told || row == rows - 1 || (row >= firstShown && row <= lastShown))
                << "row " << row << " asked about; rows " << firstShown << " to " << lastShown
                << " in view";
        }
    }
}

// Rows of the given texts.
class TextRows final : public QAbstractListModel {
public:
    explicit TextRows(QStringList texts) : m_texts(std::move(texts)) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return m_texts.at(index.row());
    }

private:
    QStringList m_texts;
};

// The one row height is measured on one row, the last; it is one line's
// whatever that row holds, even text that a layout would break into lines.
TEST(GameListView, TheRowHeightIsOneLinesWhicheverRowIsMeasured) {
    const auto rowHeight = [](const QString& last) {
        TextRows model({QStringLiteral("Alpha"), QStringLiteral("Beta"), last});
        platform::qt::GameListView view;
        view.setModel(&model);
        view.resize(200, 150);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();  // the posted layout
        return view.visualRect(model.index(0, 0)).height();
    };
    const int oneLine = rowHeight(QStringLiteral("Gamma"));
    ASSERT_GT(oneLine, 0);
    const QString lines[] = {
        QStringLiteral("Gamma\nDelta\nEpsilon"),
        QStringLiteral("Gamma") + QChar(0x2028) + QStringLiteral("Delta"),
        QStringLiteral("ガンマ\nデルタ"),
    };
    for (const QString& last : lines) {
        EXPECT_EQ(rowHeight(last), oneLine) << last.toStdString();
    }
}

}  // namespace
