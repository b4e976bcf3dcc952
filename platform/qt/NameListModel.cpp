#include "platform/qt/NameListModel.h"

#include "platform/qt/ShownText.h"

namespace platform::qt {

QModelIndex NameListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0 || parent.isValid() || static_cast<size_t>(row) >= m_names.size()) {
        return {};
    }
    return createIndex(row, 0);
}

int NameListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0) return {};
    const auto row = static_cast<size_t>(index.row());
    if (row >= m_names.size()) return {};
    return shownText(m_names[row]);
}

void NameListModel::swapNames(text::NameList& names) {
    beginResetModel();
    m_names.swap(names);
    endResetModel();
}

void NameListModel::append(std::string_view name) {
    const int row = static_cast<int>(m_names.size());
    beginInsertRows(QModelIndex(), row, row);
    m_names.push_back(name);
    endInsertRows();
}

void NameListModel::append(const text::NameList& names) {
    if (names.empty()) return;
    const int row = static_cast<int>(m_names.size());
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(names.size()) - 1);
    m_names.append(names);
    endInsertRows();
}

}  // namespace platform::qt
