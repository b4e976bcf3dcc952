#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <set>
#include <utility>

#include "platform/qt/GameListView.h"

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
