#include "CheckProgressBar.h"

#include <algorithm>

#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace skarrow {

namespace {

// The block is a quarter of the bar and crosses it, there and back, in 1.6 s.
constexpr int kBlockShare = 4;
constexpr qint64 kCrossingMs = 800;

}  // namespace

CheckProgressBar::CheckProgressBar(QWidget* parent) : QProgressBar(parent) {}

QRect CheckProgressBar::BlockAt(qint64 ms) const {
    const QRect area = rect();
    const int block = std::max(1, area.width() / kBlockShare);
    const int travel = area.width() - block;
    if (travel <= 0) return area;
    // There and back: 0 .. travel .. 0.
    const qint64 phase = ms % (2 * kCrossingMs);
    const qint64 along = phase < kCrossingMs ? phase : 2 * kCrossingMs - phase;
    const int left = static_cast<int>(along * travel / kCrossingMs);
    return {area.left() + left, area.top(), block, area.height()};
}

QRect CheckProgressBar::BlockRect() const {
    if (!Busy()) return {};
    return BlockAt(busyClock_.isValid() ? busyClock_.elapsed() : 0);
}

void CheckProgressBar::Advance() {
    if (!Busy()) {
        busyClock_.invalidate();
        return;
    }
    if (!busyClock_.isValid()) busyClock_.start();
    if (BlockAt(busyClock_.elapsed()).left() != drawnLeft_) update();
}

void CheckProgressBar::paintEvent(QPaintEvent* event) {
    if (!Busy()) {
        busyClock_.invalidate();
        drawnLeft_ = -1;
        QProgressBar::paintEvent(event);
        return;
    }
    if (!busyClock_.isValid()) busyClock_.start();
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // An empty bar as the ground, and a full one's contents in the block.
    option.minimum = 0;
    option.maximum = 1;
    option.progress = 0;
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    const QRect block = BlockRect();
    option.progress = 1;
    option.rect = block;
    painter.drawControl(QStyle::CE_ProgressBarContents, option);
    drawnLeft_ = block.left();
}

}  // namespace skarrow
