#pragma once
// The main window's progress bar. While it runs as busy (range 0..0) it draws
// its own moving block, placed by a clock and moved by the window's pump
// (Advance): the style's busy animation steps 30 times a second on a timer
// that runs only when a check lets the window in, so during a check it stood
// still for 50 ms and more at a time.

#include <QElapsedTimer>
#include <QProgressBar>

namespace skarrow {

class CheckProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit CheckProgressBar(QWidget* parent = nullptr);

    bool Busy() const { return minimum() == 0 && maximum() == 0; }
    /// While busy, moves the block to where the clock puts it and asks for a
    /// paint when that is another place than the one painted; else nothing.
    void Advance();
    /// Where the busy block is drawn (empty when not busy), for tests.
    QRect BlockRect() const;
    /// Where the busy block stands ms after the bar began to run as busy.
    QRect BlockAt(qint64 ms) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QElapsedTimer busyClock_;  // from the first paint or move while busy
    int drawnLeft_ = -1;       // the block's left edge as last painted
};

}  // namespace skarrow
