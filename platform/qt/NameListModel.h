#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

namespace platform {

// The game names as the catalogue gave them (UTF-8). Only the rows a view asks
// for become QString, so a list of 100,000 names costs one vector of strings.
class NameListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const std::vector<std::string>& names() const { return m_names; }
    // Replaces every name in one model reset; `names` gets the old ones back.
    void swapNames(std::vector<std::string>& names);
    void append(const std::string& name);

private:
    std::vector<std::string> m_names;
};

}  // namespace platform
