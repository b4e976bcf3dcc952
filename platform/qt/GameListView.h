#pragma once

#include <QListView>

namespace platform {

class ExtentDelegate;

// The list of game names: one column, file order, uniform rows (so 100,000
// names are laid out without measuring each one), laid out in slices (so the
// first rows paint before the last are placed), one selected row at most.
// Enter on the selected row and a double click on a row ask for a launch.
class GameListView final : public QListView {
    Q_OBJECT
public:
    explicit GameListView(QWidget* parent = nullptr);

    // The width, in pixels, that the rows scroll across; 0 fits the view.
    void setHorizontalExtent(int pixels);
    int horizontalExtent() const;

    // Reaching a row not yet laid out lays out the rest first.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void launchRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Lays out every row now, when slices are still to come.
    void finishLayout();

    ExtentDelegate* m_delegate;
};

}  // namespace platform
