#pragma once
// The account editor's "Logon:" choice: automatic, one method, or an OAuth2
// provider ("OAuth2 (Google)", "OAuth2 (Microsoft)", "OAuth2 (other)…"). An
// OAuth2 choice shows the client the provider knows, the addresses and scope
// where the provider is another, a "Sign in…" button and who is signed in.
// It only collects and shows; the sign-in itself is the command's business.

#include <QWidget>
#include <optional>

#include "oauth/OAuthProvider.h"
#include "pop3/LogonMethod.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skarrow {

class LogonFields : public QWidget {
    Q_OBJECT

public:
    explicit LogonFields(QWidget* parent = nullptr);

    /// Shows method, and for XOAUTH2/OAUTHBEARER the provider kept for the
    /// account (nothing: not signed in yet) and who is signed in.
    void SetLogon(LogonMethod method, const std::optional<OAuthProvider>& kept,
                  const QString& signedInAs);
    /// The chosen method: XOAUTH2 for an OAuth2 provider unless OAUTHBEARER was set.
    LogonMethod Method() const;
    /// True when an OAuth2 provider is chosen: no password is asked for.
    bool UsesOAuth2() const;
    /// The provider as chosen and typed; nothing unless UsesOAuth2().
    std::optional<OAuthProvider> Provider() const;
    void SetSignedInAs(const QString& who);

    QComboBox* LogonBox() const { return logonBox_; }
    QPushButton* SignInButton() const { return signInButton_; }
    QLabel* SignInState() const { return signInState_; }
    QLineEdit* ClientIdEdit() const { return clientIdEdit_; }
    QLineEdit* ClientSecretEdit() const { return clientSecretEdit_; }
    QLineEdit* AuthorizeUrlEdit() const { return authorizeUrlEdit_; }
    QLineEdit* TokenUrlEdit() const { return tokenUrlEdit_; }
    QLineEdit* ScopeEdit() const { return scopeEdit_; }

signals:
    /// "Sign in…" was pressed.
    void SignInRequested();
    /// The choice changed (the editor then asks for a password or not).
    void LogonChanged();

private slots:
    void LogonChosen();

private:
    std::optional<ProviderKind> ChosenProvider() const;

    QComboBox* logonBox_ = nullptr;
    QWidget* oauthPanel_ = nullptr;
    QWidget* otherPanel_ = nullptr;
    QLineEdit* clientIdEdit_ = nullptr;
    QLineEdit* clientSecretEdit_ = nullptr;
    QLineEdit* authorizeUrlEdit_ = nullptr;
    QLineEdit* tokenUrlEdit_ = nullptr;
    QLineEdit* scopeEdit_ = nullptr;
    QPushButton* signInButton_ = nullptr;
    QLabel* signInState_ = nullptr;
    LogonMethod tokenMethod_ = LogonMethod::kXoauth2;
};

}  // namespace skarrow
