#include "platform/qt/QtListBox.h"

#include <QItemSelectionModel>

#include "platform/qt/GameListView.h"
#include "platform/qt/NameListModel.h"

namespace platform::qt {

QtListBox::QtListBox(QWidget* parent)
    : m_view(new GameListView(parent)), m_model(new NameListModel(m_view)) {
    m_view->setModel(m_model);
}

void QtListBox::setVisible(bool visible) {
    if (!visible) {
        m_deferred = true;
        return;
    }
    m_deferred = false;
    if (!m_pendingValid) return;
    m_model->swapNames(m_pending);
    // The old names go now, not at the next refresh: they are not kept twice.
    m_pending = text::NameList();
    m_pendingValid = false;
}

void QtListBox::clear() {
    if (m_deferred) {
        m_pending = text::NameList();
        m_pendingValid = true;
        return;
    }
    text::NameList none;
    m_model->swapNames(none);
}

void QtListBox::addItem(const std::string& text) {
    if (!m_deferred) {
        m_model->append(text);
        return;
    }
    if (!m_pendingValid) {
        m_pending = m_model->names();
        m_pendingValid = true;
    }
    m_pending.push_back(text);
}

void QtListBox::addItems(text::NameList&& names) {
    if (!m_deferred) {
        m_model->append(names);
        return;
    }
    if (!m_pendingValid) {
        m_pending = m_model->names();
        m_pendingValid = true;
    }
    if (m_pending.empty()) {
        m_pending = std::move(names);  // a refresh: cleared, then filled whole
    } else {
        m_pending.append(names);
    }
}

int QtListBox::listIndex() const {
    if (m_pendingValid) return -1;
    const QItemSelectionModel* selection = m_view->selectionModel();
    if (!selection) return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void QtListBox::setHorizontalExtent(int pixels) { m_view->setHorizontalExtent(pixels); }

}  // namespace platform::qt
