// The window with an account that signs in with OAuth2, against a real
// Dovecot that takes the suite's provider's tokens: the account made and
// signed in through the account editor (the test playing the browser), a
// check, a token the server stopped taking renewed for the next check, and a
// withdrawn sign-in that asks to sign in again and opens the editor for it.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "DovecotServer.h"
#include "OAuthTestProvider.h"
#include "TestBrowser.h"
#include "WindowTestKit.h"
#include "ListViews.h"
#include "settings/ui/AccountCommandsUi.h"
#include "settings/ui/AccountEditor.h"
#include "settings/ui/LogonFields.h"

using namespace skarrow;
using namespace skarrow::test;
using testsupport::DovecotServer;
using testsupport::OAuthTestProvider;

namespace {

const QString kOther = QString::fromUtf8("OAuth2 (other)\u2026");

std::size_t Count(const OAuthTestProvider& provider, const std::string& grant) {
    std::size_t n = 0;
    for (const std::string& g : provider.Grants()) n += g == grant;
    return n;
}

}  // namespace

class OAuthWindowTest : public QObject {
    Q_OBJECT

private slots:
    void signInCheckRenewAndSignInAgain();
};

void OAuthWindowTest::signInCheckRenewAndSignInAgain() {
    if (DovecotServer::FindBinary().empty()) QSKIP("dovecot is not installed");
    OAuthTestProvider provider("alice@example.org");
    DovecotServer dovecot("alice@example.org", "not-used-here");
    dovecot.SetAuthMechanisms("plain xoauth2 oauthbearer");
    dovecot.EnableOAuth2(provider.IntrospectionUrl());
    dovecot.Generate(4, 3);
    std::string error;
    QVERIFY2(dovecot.Start(&error), error.c_str());

    TestHome home;
    PromptLog prompts;
    auto program = MakeProgram(home, prompts, dovecot.Port());
    testsupport::TestBrowser browser;
    program->Accounts().SetOpenUrl([&browser](const std::string& url) { browser.Open(url); });
    MainWindow& form = program->Window();
    form.show();

    QString signedIn;
    prompts.dialogSteps.push_back([&](QDialog& dialog) {
        auto& editor = dynamic_cast<AccountEditor&>(dialog);
        editor.NameEdit()->setText(QStringLiteral("Outlook"));
        editor.HostEdit()->setText(QStringLiteral("127.0.0.1"));
        editor.UserEdit()->setText(QStringLiteral("alice@example.org"));
        LogonFields* logon = editor.Logon();
        logon->LogonBox()->setCurrentIndex(logon->LogonBox()->findText(kOther));
        logon->AuthorizeUrlEdit()->setText(QString::fromStdString(provider.AuthorizeUrl()));
        logon->TokenUrlEdit()->setText(QString::fromStdString(provider.TokenUrl()));
        logon->ScopeEdit()->setText(QStringLiteral("pop3"));
        logon->ClientIdEdit()->setText(QString::fromStdString(provider.ClientId()));
        QTest::mouseClick(logon->SignInButton(), Qt::LeftButton);
        signedIn = logon->SignInState()->text();
        QTest::mouseClick(editor.OkButton(), Qt::LeftButton);
        return dialog.result();
    });
    QTest::mouseClick(form.NewAccountButton(), Qt::LeftButton);
    QCOMPARE(signedIn, QStringLiteral("Signed in as alice@example.org"));
    auto* accounts = form.AccountList();
    QCOMPARE(accounts->topLevelItemCount(), 1);
    QTest::mouseClick(accounts->viewport(), Qt::LeftButton, {},
                      accounts->visualItemRect(accounts->topLevelItem(0)).center());

    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Table().RowCount(), 4);
    QVERIFY(dovecot.Log().find("method=XOAUTH2") != std::string::npos);
    QCOMPARE(Count(provider, "refresh_token"), std::size_t{0});

    // The server stops taking the token before its time: that check is
    // refused, and the next one renews without asking.
    provider.ExpireAccessTokens();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Table().RowCount(), 0);
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Table().RowCount(), 4);
    QCOMPARE(Count(provider, "refresh_token"), std::size_t{1});
    QVERIFY(prompts.confirmations.isEmpty());

    // The sign-in withdrawn: the window asks to sign in again and opens the
    // account's editor, where "Sign in…" mends it.
    provider.RevokeRefreshTokens();
    provider.ExpireAccessTokens();
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);  // refused by the server
    QString shownLogon;
    prompts.dialogSteps.push_back([&](QDialog& dialog) {
        auto& editor = dynamic_cast<AccountEditor&>(dialog);
        shownLogon = editor.Logon()->LogonBox()->currentText();
        QTest::mouseClick(editor.Logon()->SignInButton(), Qt::LeftButton);
        QTest::mouseClick(editor.OkButton(), Qt::LeftButton);
        return dialog.result();
    });
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);  // the provider refuses
    QTRY_COMPARE(prompts.confirmations.size(), 1);
    QVERIFY(prompts.confirmations[0].contains(QStringLiteral("sign in again")));
    QTRY_COMPARE(shownLogon, kOther);
    QCOMPARE(Count(provider, "authorization_code"), std::size_t{2});
    QTest::mouseClick(form.CheckMailButton(), Qt::LeftButton);
    QCOMPARE(form.Table().RowCount(), 4);
}

QTEST_MAIN(OAuthWindowTest)
#include "OAuthWindowTest.moc"
