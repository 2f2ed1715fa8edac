#pragma once
// The account editor: a small modal dialog with the four fields of an account.
// It only collects the text; what OK does with it is the business of the
// command that opened it (AccountCommandsUi).

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "check/Account.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace skarrow {

class ConnectionFields;
class LogonFields;

class AccountEditor : public QDialog {
    Q_OBJECT

public:
    /// Runs on OK with the typed account; returns true when the editor may close.
    using OkHandler = std::function<bool(const Account& typed)>;

    explicit AccountEditor(QWidget* parent = nullptr);

    /// Sets what OK does. Without a handler OK simply closes the editor.
    void SetOkHandler(OkHandler handler);

    /// Fills the fields (port, security and the timer too) from an existing account and locks its name.
    void FillForEdit(const Account& account);

    /// Returns the four fields as typed, nothing trimmed, with the port,
    /// security, timer and logon method chosen; after FillForEdit the name is the filled account's,
    /// byte for byte.
    Account TypedAccount() const;

    /// "Keep the password in the desktop keyring".
    bool KeepInKeyring() const;
    void SetKeepInKeyring(bool on);

    QLineEdit* NameEdit() const { return nameEdit_; }
    QLineEdit* HostEdit() const { return hostEdit_; }
    QLineEdit* UserEdit() const { return userEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    ConnectionFields* Connection() const { return connectionFields_; }
    /// "Logon:" and, for OAuth2, the provider and "Sign in…".
    LogonFields* Logon() const { return logonFields_; }
    QCheckBox* KeyringBox() const { return keyringBox_; }
    /// "Check on the timer" and its own interval (0: the common one).
    QCheckBox* TimerBox() const { return timerBox_; }
    QSpinBox* TimerMinutesBox() const { return timerMinutesBox_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void FieldEdited();
    void OkClicked();

private:
    QLineEdit* AddField(QVBoxLayout* layout, const char* label, const char* name);

    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    ConnectionFields* connectionFields_ = nullptr;
    LogonFields* logonFields_ = nullptr;
    QCheckBox* keyringBox_ = nullptr;
    QCheckBox* timerBox_ = nullptr;
    QSpinBox* timerMinutesBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    OkHandler okHandler_;
    std::optional<std::string> lockedName_;
};

}  // namespace skarrow
