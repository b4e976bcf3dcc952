#pragma once

#include <QObject>

class QWidget;

// Benchmark hook. When the environment variable TARVIX_BENCH_PAINTED_FD names
// an open file descriptor, one byte is written to it, and it is closed, once
// `widget` has painted for the first time and that paint has reached the
// window: bench/StartupBench.cpp times the whole start-up by it. Without the
// variable nothing is installed; either way nothing on screen changes.
class PaintedSignal final : public QObject {
    Q_OBJECT
public:
    static void installFromEnvironment(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaintedSignal(QWidget* widget, int fd);
    void signal();

    int m_fd;
    bool m_painted = false;
};
