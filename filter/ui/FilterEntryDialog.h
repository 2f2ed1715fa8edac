#pragma once
// The Add Spamer dialog: the one-line editor of a single filter entry. Its
// caption says what OK does with the text: "Add Item" inserts it into the
// master list at its sorted place, "Edit Item" puts it in place of the entry
// at EditIndex; any other caption changes nothing.

#include <QDialog>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace skarrow {

class SetupFilterModel;

class FilterEntryDialog : public QDialog {
    Q_OBJECT

public:
    /// model must outlive the dialog.
    explicit FilterEntryDialog(SetupFilterModel& model, QWidget* parent = nullptr);

    /// The master-list position of the entry being edited.
    int EditIndex() const { return editIndex_; }
    void SetEditIndex(int position) { editIndex_ = position; }

    /// Puts entry into the text field; OK with the text unchanged gives back
    /// exactly these bytes.
    void SetEntry(const std::string& entry);

    QLineEdit* EntryEdit() const { return entryEdit_; }
    QPlainTextEdit* HelpText() const { return help_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void EntryEdited();
    void OkClicked();

private:
    SetupFilterModel& model_;
    QPlainTextEdit* help_ = nullptr;
    QLineEdit* entryEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    int editIndex_ = 0;
    std::string entry_;
};

}  // namespace skarrow
