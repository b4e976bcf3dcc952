#pragma once

#include <string>

#include "platform/Controls.h"
#include "text/NameList.h"

class QWidget;

namespace platform::qt {

class GameListView;
class NameListModel;

// The game list as the core drives it, over a GameListView and a model of the
// names. A refresh (hide, clear, add..., show) becomes one model reset, made
// when the list is shown again. The view never really hides: hiding a widget
// moves the keyboard focus away from it.
class QtListBox final : public ListBox {
public:
    // Makes the view as a child of `parent`; the parent owns it.
    explicit QtListBox(QWidget* parent);

    GameListView* view() const { return m_view; }
    NameListModel* model() const { return m_model; }

    void setVisible(bool visible) override;
    void clear() override;
    void addItem(const std::string& text) override;
    void addItems(text::NameList&& names) override;
    // -1 also while a clear is waiting to be shown, so an old row number never
    // names a game of the new list.
    int listIndex() const override;
    void setHorizontalExtent(int pixels) override;

private:
    GameListView* m_view;
    NameListModel* m_model;
    bool m_deferred = false;      // between setVisible(false) and setVisible(true)
    bool m_pendingValid = false;  // m_pending holds the list to publish
    text::NameList m_pending;
};

}  // namespace platform::qt
