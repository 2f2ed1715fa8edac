#pragma once
// A list of filter entries for a list view, read from the vector that holds
// them: nothing is copied, and a row's text is made only when it is shown, so
// a list of a million entries costs the view nothing per entry.

#include <QAbstractListModel>
#include <string>
#include <vector>

#include "common/EntryList.h"

namespace skarrow {

class EntryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit EntryListModel(QObject* parent = nullptr);

    /// Shows entries (which must outlive the model or be replaced first);
    /// null shows nothing. Resets the model.
    void SetEntries(const EntryList* entries);

    int rowCount(const QModelIndex& parent = {}) const override;
    /// The entry as display text (FromBytes) for the display role.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const EntryList* entries_ = nullptr;
    // The row count at the last reset: the vector may change under a hidden
    // view before the window shows it again and resets the model.
    int rows_ = 0;
};

}  // namespace skarrow
