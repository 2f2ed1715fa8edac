#pragma once
// A list of filter entries (a list view over an EntryListModel, rows of one
// height, so a million entries open at once) that tells its window about
// mouse presses anywhere in it (on an entry or not) and about keys, before
// handling them itself.

#include <QListView>
#include <string>
#include <vector>

#include "common/EntryList.h"

namespace skarrow {

class EntryListModel;

class FilterListWidget : public QListView {
    Q_OBJECT

public:
    explicit FilterListWidget(QWidget* parent = nullptr);

    /// Shows entries, which must stay where they are until the next call.
    void SetEntries(const EntryList* entries);
    /// The number of rows shown.
    int count() const;
    /// The text shown in row.
    QString RowText(int row) const;
    /// Makes row the current and selected one.
    void setCurrentRow(int row);
    /// The row that is selected, or -1.
    int SelectedRow() const;

signals:
    void mousePressed();
    void keyPressed(int key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    EntryListModel* model_;
};

}  // namespace skarrow
