#pragma once

#include <memory>

#include "platform/Controls.h"

class QWidget;

namespace platform::qt {

class GameListView;
class NameListModel;

// The game list as the core drives it, over a GameListView and a model of the
// names: replacing the items is one model reset. The view never hides while it
// is filled: hiding a widget moves the keyboard focus away from it.
class QtListBox final : public ListBox {
public:
    // Makes the view as a child of `parent`; the parent owns it.
    explicit QtListBox(QWidget* parent);

    GameListView* view() const { return m_view; }
    NameListModel* model() const { return m_model; }

    void replaceItems(std::unique_ptr<const text::ListNames> names) override;
    int listIndex() const override;
    void setListIndex(int index) override;
    void setHorizontalExtent(int pixels) override;

private:
    GameListView* m_view;
    NameListModel* m_model;
};

}  // namespace platform::qt
