#pragma once
// The box that shows a server certificate that failed verification (why, then
// subject, issuer, validity, SHA-256 fingerprint) and asks whether to trust
// it, with the buttons "Trust this certificate" and "Cancel". Cancel is the
// default, and what Escape and the close box do.

#include <QMessageBox>

#include "pop3/SecureConnectionError.h"

class QPushButton;

namespace skarrow {

class CertificateTrustBox : public QMessageBox {
    Q_OBJECT

public:
    /// refusal must carry a certificate (SecureConnectionError::CanTrust).
    /// where: the account and its server ("Work at pop.example:995"), shown
    /// first when given.
    explicit CertificateTrustBox(const SecureConnectionError& refusal, QWidget* parent = nullptr,
                                 const QString& where = {});

    /// Runs the box modally; true only when the user pressed "Trust this certificate".
    static bool Ask(QWidget* parent, const SecureConnectionError& refusal,
                    const QString& where = {});

    QPushButton* TrustButton() const { return trustButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    /// True once the user pressed "Trust this certificate".
    bool Trusted() const;

private:
    QPushButton* trustButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace skarrow
