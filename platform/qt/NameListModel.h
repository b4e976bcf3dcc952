#pragma once

#include <QAbstractListModel>
#include <string_view>

#include "text/NameList.h"

namespace platform::qt {

// The game names as the catalogue gave them (UTF-8), in one buffer. Only the
// rows a view asks for become QString, so a list of 100,000 names costs their
// UTF-8 bytes and an offset each.
class NameListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Without the base's hasIndex and its two virtual calls: the view asks for
    // the index of every row when it lays out 100,000 of them.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const text::NameList& names() const { return m_names; }
    // Replaces every name in one model reset; `names` gets the old ones back.
    void swapNames(text::NameList& names);
    void append(std::string_view name);
    void append(const text::NameList& names);  // one insertion of all of them

private:
    text::NameList m_names;
};

}  // namespace platform::qt
