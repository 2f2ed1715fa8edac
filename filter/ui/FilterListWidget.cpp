#include "FilterListWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace skarrow {

FilterListWidget::FilterListWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int FilterListWidget::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FilterListWidget::mousePressEvent(QMouseEvent* event) {
    emit mousePressed();
    QListWidget::mousePressEvent(event);
}

void FilterListWidget::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(event->key());
    QListWidget::keyPressEvent(event);
}

}  // namespace skarrow
