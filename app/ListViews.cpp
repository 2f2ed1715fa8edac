#include "ListViews.h"

#include <algorithm>

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace skarrow {

namespace {
constexpr int kTickBoxWidth = 14;
}

bool IsListMoveKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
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

QString MessageListView::TipAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return {};
    const QString own = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // The width the cell would need for its whole text, picture and tick box
    // included, against the width its column has.
    const bool cut = !text.isEmpty() &&
                     itemDelegateForIndex(index)->sizeHint(option, index).width() > option.rect.width();
    if (!cut) return own;
    return own.isEmpty() ? text : text + QLatin1Char('\n') + own;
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

void MessageListView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (currentIndex().isValid()) emit TickPressed(currentIndex().row());
        return;
    }
    if (!IsListMoveKey(event->key())) return;
    QTreeView::keyPressEvent(event);
    // The selection follows the current row, as a press would have it.
    const QModelIndex now = currentIndex();
    if (now.isValid()) {
        selectionModel()->select(now, QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
        emit MovedByKey();
    }
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    // Qt finds what to repaint by walking the changed rows from the first one
    // until they cover the list's width, which rows narrower than the list
    // never do: the new marks set on 20,480 rows after a check took 30 ms.
    // Rows out of sight need no repaint, and with rows of one height no
    // measuring either.
    if (uniformRowHeights() && topLeft.isValid() && bottomRight.isValid() &&
        bottomRight.row() > topLeft.row()) {
        const QModelIndex firstShown = indexAt(QPoint(0, 0));
        if (firstShown.isValid()) {
            const QModelIndex lastShown = indexAt(QPoint(0, viewport()->height() - 1));
            const int first = std::max(topLeft.row(), firstShown.row());
            const int last = std::min(bottomRight.row(), lastShown.isValid()
                                                             ? lastShown.row()
                                                             : model()->rowCount(topLeft.parent()) - 1);
            if (first <= last)
                QTreeView::dataChanged(topLeft.siblingAtRow(first), bottomRight.siblingAtRow(last), roles);
            return;
        }
    }
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

bool MessageListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = TipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

AccountListView::AccountListView(QWidget* parent) : QTreeWidget(parent) {
}

QString AccountListView::EmptyText() const {
    return topLevelItemCount() == 0 ? emptyText_ : QString();
}

void AccountListView::SetEmptyText(const QString& text) {
    emptyText_ = text;
    viewport()->update();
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

void AccountListView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (key == Qt::Key_Space) {
            if (currentItem()) emit PickPressed(currentItem());
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
            if (currentItem()) emit PropertiesPressed(currentItem());
            return;
        }
    }
    if (!IsListMoveKey(key)) return;
    QTreeWidget::keyPressEvent(event);
    if (QTreeWidgetItem* item = currentItem(); item && !item->isSelected()) {
        clearSelection();
        item->setSelected(true);
    }
}

void AccountListView::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    const QString text = EmptyText();
    if (text.isEmpty()) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 0, -8, 0),
                     Qt::AlignCenter | Qt::TextWordWrap, text);
}

}  // namespace skarrow
