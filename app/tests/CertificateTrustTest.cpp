// The main window and a server certificate that does not verify, against a
// real Dovecot that requires TLS, with certificates from a CA the test makes
// (not one the system trusts). The real box is answered by pressing its
// buttons: trusting stores the fingerprint and the check goes on; the next
// check does not ask; a changed certificate is asked about again, as changed.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AppTexts.h"
#include "CertificateTrustBox.h"
#include "DovecotServer.h"
#include "MessageListModel.h"
#include "TestCertificates.h"
#include "WindowTestKit.h"
#include "settings/AccountCommands.h"
#include "settings/StoreLayout.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::DovecotServer;
using testsupport::TestCertificates;

namespace {

constexpr int kMessages = 4;

// Answers every trust box that opens while it lives, noting what each said.
class TrustBoxAnswers {
public:
    TrustBoxAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }
    /// How the next boxes are answered: true presses "Trust this certificate".
    bool trust = true;
    QStringList texts;
    QStringList details;

private:
    void Poll() {
        auto* box = qobject_cast<CertificateTrustBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool()) return;
        box->setProperty("answered", true);
        texts << box->text();
        details << box->informativeText();
        QTest::mouseClick(trust ? box->TrustButton() : box->CancelButton(), Qt::LeftButton);
    }
    QTimer timer_;
};

QString Text(const char* text) {
    return QString::fromLatin1(text);
}

}  // namespace

class CertificateTrustTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void boxShowsTheCertificateAndCancelIsTheDefault();
    void trustedOnceAskedAgainWhenTheCertificateChanges();

private:
    std::unique_ptr<TestCertificates> certificates_;
};

void CertificateTrustTest::initTestCase() {
    certificates_ = std::make_unique<TestCertificates>();
}

void CertificateTrustTest::boxShowsTheCertificateAndCancelIsTheDefault() {
    const CertificateDetails details{"CN=localhost", "CN=Skarrow Test CA", "2026-01-01 00:00 UTC",
                                     "2026-02-01 00:00 UTC", "AB:CD"};
    for (const bool changed : {false, true}) {
        const std::string why = changed ? "The certificate has changed." : "It is not trusted.";
        const SecureConnectionError refusal(changed ? SecureConnectionError::Reason::kChanged
                                                    : SecureConnectionError::Reason::kUntrusted,
                                            why, details);
        CertificateTrustBox box(refusal);
        QCOMPARE(box.text(),
                 Text(changed ? texts::kCertificateChanged : texts::kCertificateNotVerified));
        const QStringList lines = box.informativeText().split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{QString::fromStdString(why), "", "Subject: CN=localhost",
                              "Issuer: CN=Skarrow Test CA", "Valid from: 2026-01-01 00:00 UTC",
                              "Valid until: 2026-02-01 00:00 UTC", "SHA-256 fingerprint: AB:CD"}));
        QCOMPARE(box.TrustButton()->text(), QStringLiteral("Trust this certificate"));
        QCOMPARE(box.CancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(box.defaultButton(), box.CancelButton());
        QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
        box.exec();
        QVERIFY(!box.Trusted());
    }
    // Named: the account and its server first; Qt's "and untrusted" after a
    // sentence that already says so is dropped.
    const SecureConnectionError selfSigned(
        SecureConnectionError::Reason::kUntrusted,
        "The server's certificate is not trusted: the certificate is self-signed, and untrusted.",
        details);
    CertificateTrustBox named(selfSigned, nullptr, QStringLiteral("work at localhost:995"));
    QCOMPARE(named.informativeText().split(QLatin1Char('\n')).mid(0, 2),
             (QStringList{"work at localhost:995",
                          "The server's certificate is not trusted: the certificate is "
                          "self-signed."}));
}

void CertificateTrustTest::trustedOnceAskedAgainWhenTheCertificateChanges() {
    if (DovecotServer::FindBinary().empty()) QSKIP("dovecot is not installed");
    DovecotServer server;
    server.Generate(kMessages, 3);
    server.EnableTls(certificates_->Server().certificate, certificates_->Server().key);
    std::string error;
    QVERIFY2(server.Start(&error), error.c_str());

    TestHome home;
    Account account{"Secure", "localhost", server.User(), server.Password()};
    account.port = server.TlsPort();
    account.security = ConnectionSecurity::kTls;
    QVERIFY(SaveAccount(home.Store(), account, kTestVolumeKey));
    home.SetSelAccount(0);
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, server.Port());
    MainWindow& form = program->Window();
    form.show();
    auto trusted = [&] {
        Account read{"Secure", "", "", ""};
        return ReadAccountConnection(home.Store(), read) ? read.certSha256 : std::string("?");
    };

    TrustBoxAnswers answers;
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(answers.texts, QStringList{Text(texts::kCertificateNotVerified)});
    // The account and its server first, then why.
    QVERIFY(answers.details.last().startsWith(
        QStringLiteral("Secure at %1:%2\nThe server's certificate is not trusted: ")
            .arg(QString::fromStdString(account.host))
            .arg(*account.port)));
    QVERIFY(
        answers.details.last().contains(QString::fromStdString(certificates_->Server().sha256)));
    QCOMPARE(trusted(), certificates_->Server().sha256);
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kCompleted));
    QCOMPARE(form.Model().rowCount(), kMessages);

    // Trusted now: the next check asks nothing.
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(answers.texts.size(), 1);
    QCOMPARE(form.Model().rowCount(), kMessages);

    // The server shows another certificate: asked again, as changed; Cancel
    // ends the check without a word more and keeps the trusted one.
    server.Stop();
    server.EnableTls(certificates_->Renewed().certificate, certificates_->Renewed().key);
    QVERIFY2(server.Start(&error), error.c_str());
    answers.trust = false;
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(answers.texts.size(), 2);
    QCOMPARE(answers.texts.last(), Text(texts::kCertificateChanged));
    QVERIFY(
        answers.details.last().contains(QString::fromStdString(certificates_->Renewed().sha256)));
    QCOMPARE(form.LastCheckOutcome(), std::optional(CheckOutcome::kInsecure));
    QCOMPARE(form.Model().rowCount(), 0);
    QCOMPARE(form.StatusLine()->text(), QString());
    QCOMPARE(trusted(), certificates_->Server().sha256);

    answers.trust = true;
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(answers.texts.size(), 3);
    QCOMPARE(trusted(), certificates_->Renewed().sha256);
    QCOMPARE(form.Model().rowCount(), kMessages);
    QVERIFY2(prompts.errors.isEmpty(), qPrintable(prompts.errors.join(QLatin1Char('\n'))));
}

QTEST_MAIN(CertificateTrustTest)
#include "CertificateTrustTest.moc"
