/*
 * Serves rows of a borrowed entry vector to a list view. SetEntries resets the model and records
 * the vector's size, rowCount reports that size, and data decodes only the requested row through
 * FromBytes.
 */
#include "EntryListModel.h"

#include "ui/ByteText.h"

namespace skarrow {

EntryListModel::EntryListModel(QObject* parent) : QAbstractListModel(parent) {
}

void EntryListModel::SetEntries(const EntryList* entries) {
    beginResetModel();
    entries_ = entries;
    rows_ = entries ? static_cast<int>(entries->size()) : 0;
    endResetModel();
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !entries_ || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    // rows_ can exceed the vector's present size if the vector shrank since the last reset; such
    // rows give an empty value instead of reading past the end.
    if (row >= entries_->size()) return {};
    return FromBytes((*entries_)[row]);
}

}  // namespace skarrow
