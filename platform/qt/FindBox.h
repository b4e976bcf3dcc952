#pragma once

#include <QFrame>
#include <cstddef>
#include <optional>

class QLabel;
class QLineEdit;

namespace platform::qt {

class GameListView;
class NameListModel;

// The find box, over the game list's bottom edge (GameListView::setBottomBox):
// each change of its text selects the first name that holds the text, as
// text::findFirst orders them (those that start with it, then those that hold
// it further in); Enter goes on to the next match and findNext and
// findPrevious move through them, wrapping. A text no name holds leaves the
// row as it is and the box says so. Esc closes the box, keeping the
// selection, and the list has the focus again. Keys typed in the box stay in
// it: F2 and Delete edit its text, and Enter launches nothing. A selection it
// makes is the list's own, as a click's is.
class FindBox final : public QFrame {
    Q_OBJECT
public:
    // Made hidden, a child of `list`, finding among `model`'s names.
    FindBox(GameListView* list, const NameListModel* model);

    // Shown (when hidden) with the focus, its text selected to be typed over.
    void open();
    // Hidden, the list focused; the selection stays.
    void closeBox();
    void findNext();
    void findPrevious();

    QLineEdit* edit() const { return m_edit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first match of the text as it is now.
    void textChanged();
    // Selects the row found; says so when there is none.
    void go(std::optional<std::size_t> row);
    // Shows "見つかりません" when nothing was found, and hides it when something was.
    void say(bool found);
    // The selected row; the list's size when none is.
    std::size_t selectedRow() const;

    GameListView* m_list;
    const NameListModel* m_model;
    QLineEdit* m_edit;
    QLabel* m_status;
};

}  // namespace platform::qt
