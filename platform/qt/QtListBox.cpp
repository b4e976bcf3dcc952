/*
 * Drives a list view and its name model by plain row numbers, with -1 for no row. The selection is
 * kept in the view's selection model alone, so reading and setting the row both go there.
 */
#include "platform/qt/QtListBox.h"

#include <QItemSelectionModel>
#include <utility>

#include "platform/qt/GameListView.h"
#include "platform/qt/NameListModel.h"

namespace platform::qt {

// The view is declared before the model, so it exists when the model takes it as parent.
QtListBox::QtListBox(QWidget* parent)
    : m_view(new GameListView(parent)), m_model(new NameListModel(m_view)) {
    m_view->setModel(m_model);
}

void QtListBox::replaceItems(std::unique_ptr<const text::ListNames> names) {
    m_model->setNames(std::move(names));
}

int QtListBox::listIndex() const {
    const QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection) return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void QtListBox::setListIndex(int index) {
    QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection) return;
    // With 5 rows, 0 to 4 select; -1 or 5 clears the selection.
    if (index < 0 || index >= m_model->rowCount()) {
        selection->clearSelection();
        return;
    }
    const QModelIndex row = m_model->index(index, 0);
    // Current as well as selected, so the arrow keys go on from this row.
    selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(row);
}

void QtListBox::setHorizontalExtent(int pixels) { m_view->setHorizontalExtent(pixels); }

}  // namespace platform::qt
