#include "platform/qt/NameListModel.h"

#include <utility>

#include "platform/qt/ShownText.h"

namespace platform::qt {

NameListModel::NameListModel(QObject* parent)
    : QAbstractListModel(parent), m_names(std::make_unique<DecodedNames>()) {}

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
    return shownText(m_names->row(static_cast<std::size_t>(index.row())));
}

void NameListModel::setNames(std::unique_ptr<const ListNames> names) {
    if (!names) names = std::make_unique<DecodedNames>();
    beginResetModel();
    m_names = std::move(names);
    m_rows = static_cast<int>(m_names->size());
    endResetModel();
}

}  // namespace platform::qt
