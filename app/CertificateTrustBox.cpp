/*
 * Builds a warning box from a refused secure connection: the main text says whether the
 * certificate is unverified or has changed, and the informative text lists the place, Qt's reason,
 * the certificate's fields and the closing question. Ask builds the box on the stack, runs it
 * modally and reads Trusted, which compares the clicked button with the trust button.
 */
#include "CertificateTrustBox.h"

#include <QPushButton>

#include "AppTexts.h"
#include "ui/ByteText.h"

namespace skarrow {

namespace {

QString Text(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

CertificateTrustBox::CertificateTrustBox(const SecureConnectionError& refusal, QWidget* parent,
                                         const QString& where)
    : QMessageBox(parent) {
    // A refusal without a certificate gives empty details, so each field line then shows only its
    // label.
    const CertificateDetails certificate = refusal.certificate().value_or(CertificateDetails{});
    const bool changed = refusal.reason() == SecureConnectionError::Reason::kChanged;
    setObjectName(QStringLiteral("CertificateTrustBox"));
    setWindowTitle(Text(texts::kApplicationTitle));
    setIcon(QMessageBox::Warning);
    // The certificate's texts come from the server: shown as plain text only.
    setTextFormat(Qt::PlainText);
    setText(Text(changed ? texts::kCertificateChanged : texts::kCertificateNotVerified));
    // Qt says a self-signed certificate is "self-signed, and untrusted",
    // after a sentence that already says it is not trusted.
    QString reason = FromBytes(refusal.what());
    reason.replace(QStringLiteral(", and untrusted"), QString());
    // The place line is left out entirely when where is empty; blank lines set the reason, the
    // field block and the question apart.
    const QString details =
        (where.isEmpty() ? QString() : where + QLatin1Char('\n')) + reason +
        QStringLiteral("\n\n") + Text(texts::kCertificateSubject) +
        FromBytes(certificate.subject) + QLatin1Char('\n') + Text(texts::kCertificateIssuer) +
        FromBytes(certificate.issuer) + QLatin1Char('\n') + Text(texts::kCertificateValidFrom) +
        FromBytes(certificate.validFrom) + QLatin1Char('\n') + Text(texts::kCertificateValidUntil) +
        FromBytes(certificate.validUntil) + QLatin1Char('\n') +
        Text(texts::kCertificateFingerprint) + FromBytes(certificate.sha256) +
        QStringLiteral("\n\n") + Text(texts::kCertificateQuestion);
    setInformativeText(details);
    trustButton_ = addButton(Text(texts::kTrustCertificate), QMessageBox::AcceptRole);
    cancelButton_ = addButton(Text(texts::kCancelTrust), QMessageBox::RejectRole);
    trustButton_->setAccessibleName(Text(texts::kTrustCertificate));
    cancelButton_->setAccessibleName(Text(texts::kCancelTrust));
    // Pressing Enter without moving the focus answers Cancel, so trusting always takes a
    // deliberate choice of the other button.
    setDefaultButton(cancelButton_);
    setEscapeButton(cancelButton_);
}

bool CertificateTrustBox::Trusted() const {
    // clickedButton() is the cancel button, or null if no button was clicked, so only a press of
    // the trust button gives true.
    return trustButton_ && clickedButton() == trustButton_;
}

bool CertificateTrustBox::Ask(QWidget* parent, const SecureConnectionError& refusal,
                              const QString& where) {
    // The box must outlive exec(), since Trusted reads the clicked button afterwards.
    CertificateTrustBox box(refusal, parent, where);
    box.exec();
    return box.Trusted();
}

}  // namespace skarrow
