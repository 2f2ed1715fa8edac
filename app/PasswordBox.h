#pragma once
// The box that asks for an account's password when the desktop keyring cannot
// give it: why, a password field, and "Remember" (ticked: the password goes
// back into the keyring; unticked: it serves this check only), with OK and
// Cancel.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace skarrow {

class PasswordBox : public QDialog {
    Q_OBJECT

public:
    /// account: the account's name as shown; why: the keyring's own reason.
    PasswordBox(const QString& account, const QString& why, QWidget* parent = nullptr);

    QLineEdit* PasswordField() const { return password_; }
    QCheckBox* RememberBox() const { return remember_; }
    QPushButton* OkButton() const { return ok_; }

private:
    QLineEdit* password_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace skarrow
