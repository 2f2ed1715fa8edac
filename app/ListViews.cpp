#include "ListViews.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace skarrow {

namespace {
constexpr int kTickBoxWidth = 14;
}

MessageListView::MessageListView(QWidget* parent) : QTreeView(parent) {
}

int MessageListView::TickBoxRowAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return -1;
    const QModelIndex first = index.siblingAtColumn(0);
    const QRect cell = visualRect(first);
    // Where the style draws the indicator inside the first cell.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = cell;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator =
        style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    const int right = std::max(cell.left() + kTickBoxWidth, indicator.right() + 1);
    return pos.x() >= cell.left() && pos.x() < right ? index.row() : -1;
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();  // other buttons do nothing
        return;
    }
    const int row = TickBoxRowAt(event->position().toPoint());
    if (row >= 0) {
        event->accept();
        emit TickPressed(row);
        return;
    }
    QTreeView::mousePressEvent(event);
    emit LeftPressed();
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    // No dragging the selection along with the button held: it would change the
    // selected row without a preview.
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

AccountListView::AccountListView(QWidget* parent) : QTreeWidget(parent) {
}

void AccountListView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) emit LeftPressed(event->position().toPoint());
}

void AccountListView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void AccountListView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void AccountListView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

}  // namespace skarrow
