#pragma once

#include <QAbstractListModel>
#include <memory>

#include "text/ListNames.h"

namespace platform::qt {

// The game names as the core gave them (UTF-8). Only the rows a view asks for
// become QString, so a list of 100,000 names costs what their owner keeps of
// them and nothing a row here. Each is shown on one line (shownLine): a line
// end or another control character in a name is a blank.
class NameListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit NameListModel(QObject* parent = nullptr);

    // Without the base's hasIndex and its two virtual calls: the view, the
    // selection and type-ahead ask for an index at every step.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Type-ahead: the view's keyboard search asks for the next name that starts
    // with what was typed (Qt::MatchStartsWith, case-blind). That match forgives
    // width, kana and case too (text::SearchKey), and reads the names as they
    // are kept, not as one QString a row. Other matches are the base's.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                                Qt::MatchWrap)) const override;

    // Replaces every name in one model reset; the old ones go with it.
    void setNames(std::unique_ptr<const text::ListNames> names);
    // The names, one a row, until the next setNames.
    const text::ListNames& names() const { return *m_names; }

private:
    std::unique_ptr<const text::ListNames> m_names;
    int m_rows = 0;  // m_names->size(), asked for at every index
};

}  // namespace platform::qt
