#pragma once
// "Learn from a folder…": where the mail to learn lies (a folder of message
// files, searched through its subfolders as a maildir is, an mbox file or a
// single message) and whether it is spam or good mail. Learn is enabled once
// a place is named.

#include <QDialog>
#include <functional>

#include "check/LearnedCounts.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace skarrow {

class LearnFromFolderDialog : public QDialog {
    Q_OBJECT

public:
    /// How a place is picked: a folder (true) or a file (false); returns the
    /// path, or an empty text when the user gave up. By default the desktop's
    /// file dialogs.
    using Chooser = std::function<QString(QWidget* parent, bool folder)>;

    explicit LearnFromFolderDialog(QWidget* parent = nullptr);

    void SetChooser(Chooser chooser) { chooser_ = std::move(chooser); }

    /// The place named, without blanks around it.
    QString Path() const;
    MailKind Kind() const;

    QLineEdit* PathEdit() const { return pathEdit_; }
    QPushButton* FolderButton() const { return folderButton_; }
    QPushButton* FileButton() const { return fileButton_; }
    QRadioButton* SpamButton() const { return spamButton_; }
    QRadioButton* GoodButton() const { return goodButton_; }
    QPushButton* LearnButton() const { return learnButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

private slots:
    void FolderClicked();
    void FileClicked();
    void PathEdited();

private:
    void Choose(bool folder);

    Chooser chooser_;
    QLineEdit* pathEdit_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QPushButton* fileButton_ = nullptr;
    QRadioButton* spamButton_ = nullptr;
    QRadioButton* goodButton_ = nullptr;
    QPushButton* learnButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace skarrow
