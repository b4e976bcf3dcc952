#pragma once

#include <QListView>

namespace platform {

class ExtentDelegate;

// The list of game names: one column, file order, uniform rows (so 100,000
// names are laid out without measuring each one), one selected row at most.
// Enter on the selected row and a double click on a row ask for a launch.
class GameListView final : public QListView {
    Q_OBJECT
public:
    explicit GameListView(QWidget* parent = nullptr);

    // The width, in pixels, that the rows scroll across; 0 fits the view.
    void setHorizontalExtent(int pixels);
    int horizontalExtent() const;

signals:
    void launchRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ExtentDelegate* m_delegate;
};

}  // namespace platform
