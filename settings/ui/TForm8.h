#pragma once
// The account editor: a small modal dialog with the four fields of an account.
// It only collects the text; what OK does with it is the business of the
// command that opened it (AccountCommandsUi).

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "settings/Account.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace skarrow {

class TForm8 : public QDialog {
    Q_OBJECT

public:
    /// Runs on OK with the typed account; returns true when the editor may close.
    using OkHandler = std::function<bool(const Account& typed)>;

    explicit TForm8(QWidget* parent = nullptr);

    /// Sets what OK does. Without a handler OK simply closes the editor.
    void SetOkHandler(OkHandler handler);

    /// Fills the fields from an existing account and locks its name.
    void FillForEdit(const Account& account);

    /// Returns the four fields as typed, nothing trimmed; after FillForEdit the
    /// name is the filled account's, byte for byte.
    Account TypedAccount() const;

    QLineEdit* Edit1() const { return edit1_; }
    QLineEdit* Edit2() const { return edit2_; }
    QLineEdit* Edit3() const { return edit3_; }
    QLineEdit* Edit4() const { return edit4_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void EditChange();
    void Button1Click();

private:
    QLineEdit* AddField(QVBoxLayout* layout, const char* label, const char* name);

    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QLineEdit* edit3_ = nullptr;
    QLineEdit* edit4_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    OkHandler okHandler_;
    std::optional<std::string> lockedName_;
};

}  // namespace skarrow
