/*
 * Puts a list view around an EntryListModel it owns as a child, and adds row helpers for the
 * window. Mouse and key presses are announced by signal before the view handles them, so a handler
 * still sees the selection as it was before the press.
 */
#include "FilterListWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "EntryListModel.h"

namespace skarrow {

FilterListWidget::FilterListWidget(QWidget* parent)
    : QListView(parent), model_(new EntryListModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line: the view lays out a million rows without asking
    // each for its size.
    setUniformItemSizes(true);
}

void FilterListWidget::SetEntries(const EntryList* entries) {
    model_->SetEntries(entries);
}

int FilterListWidget::count() const {
    // This is the row count recorded at the last SetEntries, not the vector's present size.
    return model_->rowCount();
}

QString FilterListWidget::RowText(int row) const {
    return model_->data(model_->index(row), Qt::DisplayRole).toString();
}

void FilterListWidget::setCurrentRow(int row) {
    setCurrentIndex(model_->index(row));
}

int FilterListWidget::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    // In single selection there is at most one selected index; the result is -1 when there is
    // none.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FilterListWidget::mousePressEvent(QMouseEvent* event) {
    emit mousePressed();
    QListView::mousePressEvent(event);
}

void FilterListWidget::keyPressEvent(QKeyEvent* event) {
    emit keyPressed(event->key());
    QListView::keyPressEvent(event);
}

}  // namespace skarrow
