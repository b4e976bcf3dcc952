#pragma once

#include <QObject>

class QAbstractItemView;

namespace ui {

// Benchmark hook. When the environment variable TARVIX_BENCH_PAINTED_FD names
// an open file descriptor, one byte is written to it, and it is closed, once
// `list` has painted with its rows showing (the current row among them, when
// there is one), or painted empty with no rows to show, and that paint has
// reached the window: bench/StartupBench.cpp times the whole start-up by it.
// A paint of the frame before the rows are placed does not count. Without the
// variable nothing is installed; either way nothing on screen changes.
class PaintedSignal final : public QObject {
    Q_OBJECT
public:
    static void installFromEnvironment(QAbstractItemView* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaintedSignal(QAbstractItemView* list, int fd);
    // Whether a paint now shows the rows.
    bool showsRows() const;
    void signal();

    QAbstractItemView* m_list;
    int m_fd;
    bool m_painted = false;
};

}  // namespace ui
