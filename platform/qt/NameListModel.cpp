/*
 * Serves a replaceable set of names to Qt views as a flat, one-column list, making a row's display
 * text when it is asked for. Setting names swaps the whole set and the cached row count inside one
 * model reset, and index and data check rows against that count. Type-ahead searches go to the
 * name store's own prefix search instead of through data for each row.
 */
#include "platform/qt/NameListModel.h"

#include <string>
#include <utility>

#include "platform/qt/ShownText.h"
#include "text/StoredNames.h"

namespace platform::qt {

NameListModel::NameListModel(QObject* parent)
    : QAbstractListModel(parent), m_names(std::make_unique<text::StoredNames>()) {}

QModelIndex NameListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() || row >= m_rows) return {};
    return createIndex(row, 0);
}

int NameListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0) return {};
    if (index.row() >= m_rows) return {};
    return shownLine(m_names->row(static_cast<std::size_t>(index.row())));
}

QModelIndexList NameListModel::match(const QModelIndex& start, int role, const QVariant& value,
                                     int hits, Qt::MatchFlags flags) const {
    const bool typeAhead = role == Qt::DisplayRole && value.userType() == QMetaType::QString &&
                           (flags & Qt::MatchTypeMask) == Qt::MatchStartsWith &&
                           !(flags & Qt::MatchCaseSensitive) && start.isValid() &&
                           start.model() == this && !start.parent().isValid();
    if (!typeAhead) return QAbstractListModel::match(start, role, value, hits, flags);
    const std::string typed = value.toString().toStdString();
    const auto rows = static_cast<std::size_t>(m_rows);
    const auto from = static_cast<std::size_t>(start.row());
    QModelIndexList found;
    // From `start` to the end, then from the top when wrapping, as the base does.
    const auto scan = [&](std::size_t begin, std::size_t end) {
        while (begin < end && (hits < 0 || found.size() < hits)) {
            const std::size_t row = m_names->findPrefix(typed, begin, end);
            if (row >= end) return;
            found.append(createIndex(static_cast<int>(row), 0));
            begin = row + 1;
        }
    };
    // With 8 rows and start at row 5, this covers rows 5 to 7 and the wrap covers rows 0 to 4; if
    // hits is 1 and row 6 matches, the second scan finds the quota full and searches nothing.
    scan(from, rows);
    if (flags & Qt::MatchWrap) scan(0, from);
    return found;
}

void NameListModel::setNames(std::unique_ptr<const text::ListNames> names) {
    // Null stands for an empty list, so m_names can be dereferenced without a check elsewhere.
    if (!names) names = std::make_unique<text::StoredNames>();
    beginResetModel();
    m_names = std::move(names);
    m_rows = static_cast<int>(m_names->size());
    endResetModel();
}

}  // namespace platform::qt
