/*
 * Builds the logon combo: one item for each LogonMethod in kLogonMethods, then three OAuth2
 * provider items whose data is kProviderBase plus a ProviderKind, so a single int tells them
 * apart. ChosenProvider decodes the current item. LogonChosen shows the OAuth2 panel for any
 * provider, and the address fields only for a custom one. It also fills a preset client and emits
 * LogonChanged. tokenMethod_ remembers the last token-taking method, so Method() can return it
 * while a provider item is chosen. SetLogon maps a saved method and kept provider to an item and
 * then runs LogonChosen itself, so the panels and the signal follow even when the index did not
 * change.
 */
#include "LogonFields.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "AccountEditorTexts.h"

namespace skarrow {

namespace {

constexpr int kFieldWidth = 240;
// Item data: a LogonMethod, or kProviderBase plus a ProviderKind.
constexpr int kProviderBase = 100;

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

LogonFields::LogonFields(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    logonBox_ = new QComboBox(this);
    logonBox_->setObjectName(QStringLiteral("logonBox"));
    logonBox_->setFixedWidth(kFieldWidth);
    for (LogonMethod method : kLogonMethods) {
        // Every method except kAuto is labelled with the name LogonMethodName gives it.
        const QString name = method == LogonMethod::kAuto
                                 ? QString::fromLatin1(account_texts::kLogonAutomatic)
                                 : QString::fromLatin1(LogonMethodName(method).data(),
                                                       qsizetype(LogonMethodName(method).size()));
        logonBox_->addItem(name, static_cast<int>(method));
    }
    // fromUtf8 is used here because kOAuthOther holds a non-Latin-1 ellipsis.
    logonBox_->addItem(QString::fromUtf8(account_texts::kOAuthGoogle),
                       kProviderBase + static_cast<int>(ProviderKind::kGoogle));
    logonBox_->addItem(QString::fromUtf8(account_texts::kOAuthMicrosoft),
                       kProviderBase + static_cast<int>(ProviderKind::kMicrosoft));
    logonBox_->addItem(QString::fromUtf8(account_texts::kOAuthOther),
                       kProviderBase + static_cast<int>(ProviderKind::kCustom));
    auto* logonLabel = new QLabel(QString::fromLatin1(account_texts::kLogonLabel), this);
    logonLabel->setBuddy(logonBox_);
    // A combo box is named by its choice on Linux; this names it everywhere.
    logonBox_->setAccessibleName(logonLabel->text());
    layout->addWidget(logonLabel);
    layout->addWidget(logonBox_);

    oauthPanel_ = new QWidget(this);
    auto* oauth = new QVBoxLayout(oauthPanel_);
    oauth->setContentsMargins(0, 0, 0, 0);
    oauth->setSpacing(4);
    layout->addWidget(oauthPanel_);
    // A child of the OAuth2 panel, so hiding that panel hides these fields too. It is added before
    // the client fields, so the addresses sit above Client ID.
    otherPanel_ = new QWidget(oauthPanel_);
    auto* other = new QVBoxLayout(otherPanel_);
    other->setContentsMargins(0, 0, 0, 0);
    other->setSpacing(4);
    // The owner becomes the parent of the label and the edit, so they show and hide with that
    // panel.
    auto addTo = [this](QVBoxLayout* to, QWidget* owner, const char* label, const char* name) {
        auto* caption = new QLabel(QString::fromLatin1(label), owner);
        auto* edit = new QLineEdit(owner);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFixedWidth(kFieldWidth);
        caption->setBuddy(edit);
        edit->setAccessibleName(caption->text());
        to->addWidget(caption);
        to->addWidget(edit);
        return edit;
    };
    authorizeUrlEdit_ = addTo(other, otherPanel_, account_texts::kAuthorizeUrlLabel, "authorizeUrlEdit");
    tokenUrlEdit_ = addTo(other, otherPanel_, account_texts::kTokenUrlLabel, "tokenUrlEdit");
    scopeEdit_ = addTo(other, otherPanel_, account_texts::kScopeLabel, "scopeEdit");
    oauth->addWidget(otherPanel_);
    clientIdEdit_ = addTo(oauth, oauthPanel_, account_texts::kClientIdLabel, "clientIdEdit");
    clientSecretEdit_ = addTo(oauth, oauthPanel_, account_texts::kClientSecretLabel, "clientSecretEdit");
    clientSecretEdit_->setEchoMode(QLineEdit::Password);

    signInButton_ = new QPushButton(QString::fromUtf8(account_texts::kSignIn), oauthPanel_);
    signInButton_->setObjectName(QStringLiteral("signInButton"));
    signInButton_->setAccessibleName(signInButton_->text());
    signInState_ = new QLabel(QString::fromLatin1(account_texts::kNotSignedIn), oauthPanel_);
    signInState_->setObjectName(QStringLiteral("signInState"));
    signInState_->setAccessibleName(signInState_->text());
    auto* row = new QHBoxLayout;
    row->addWidget(signInButton_);
    row->addWidget(signInState_, 1);
    oauth->addLayout(row);
    // Hidden explicitly: the first addItem made item 0 current before LogonChosen was connected,
    // so LogonChosen has not run yet.
    oauthPanel_->setVisible(false);

    connect(logonBox_, &QComboBox::currentIndexChanged, this, &LogonFields::LogonChosen);
    connect(signInButton_, &QPushButton::clicked, this, &LogonFields::SignInRequested);
}

std::optional<ProviderKind> LogonFields::ChosenProvider() const {
    const int data = logonBox_->currentData().toInt();
    // Example: data kProviderBase plus kMicrosoft gives kMicrosoft.
    if (data >= kProviderBase) return static_cast<ProviderKind>(data - kProviderBase);
    // A plain method item that takes an access token counts as OAuth2 with a custom provider, so
    // it shows the address fields.
    if (TakesAccessToken(static_cast<LogonMethod>(data))) return ProviderKind::kCustom;
    return std::nullopt;
}

void LogonFields::LogonChosen() {
    const int data = logonBox_->currentData().toInt();
    // Provider items leave tokenMethod_ alone, so OAUTHBEARER chosen or loaded earlier survives a
    // switch to a preset.
    if (data < kProviderBase && TakesAccessToken(static_cast<LogonMethod>(data)))
        tokenMethod_ = static_cast<LogonMethod>(data);
    const std::optional<ProviderKind> kind = ChosenProvider();
    oauthPanel_->setVisible(kind.has_value());
    otherPanel_->setVisible(kind == ProviderKind::kCustom);
    // A preset brings the client built in, where there is one and none is typed.
    if (kind && *kind != ProviderKind::kCustom && clientIdEdit_->text().isEmpty()) {
        const OAuthProvider preset = PresetProvider(*kind);
        clientIdEdit_->setText(Q(preset.clientId));
        clientSecretEdit_->setText(Q(preset.clientSecret));
    }
    emit LogonChanged();
}

// kept is used only for token-taking methods. A token method without kept selects its own method
// item, if one is listed.
void LogonFields::SetLogon(LogonMethod method, const std::optional<OAuthProvider>& kept,
                           const QString& signedInAs) {
    int data = static_cast<int>(method);
    if (TakesAccessToken(method)) {
        tokenMethod_ = method;
        if (kept) {
            data = kProviderBase + static_cast<int>(kept->kind);
            clientIdEdit_->setText(Q(kept->clientId));
            clientSecretEdit_->setText(Q(kept->clientSecret));
            authorizeUrlEdit_->setText(Q(kept->authorizeUrl));
            tokenUrlEdit_->setText(Q(kept->tokenUrl));
            scopeEdit_->setText(Q(kept->scope));
        }
    }
    // If no item carries data, findData's -1 becomes 0, and the first item is chosen.
    logonBox_->setCurrentIndex(std::max(0, logonBox_->findData(data)));
    // setCurrentIndex may already have run LogonChosen; this call makes sure it runs when the
    // index did not change.
    LogonChosen();
    SetSignedInAs(signedInAs);
}

// Under OAuth2 the answer is tokenMethod_, which is XOAUTH2 unless a token method was chosen or
// loaded.
LogonMethod LogonFields::Method() const {
    if (UsesOAuth2()) return tokenMethod_;
    return static_cast<LogonMethod>(logonBox_->currentData().toInt());
}

bool LogonFields::UsesOAuth2() const { return ChosenProvider().has_value(); }

// Starts from the preset for the kind; only a custom kind takes the typed addresses and scope. The
// client ID is trimmed and the secret is taken as typed.
std::optional<OAuthProvider> LogonFields::Provider() const {
    const std::optional<ProviderKind> kind = ChosenProvider();
    if (!kind) return std::nullopt;
    OAuthProvider provider = PresetProvider(*kind);
    if (*kind == ProviderKind::kCustom) {
        provider.authorizeUrl = authorizeUrlEdit_->text().trimmed().toStdString();
        provider.tokenUrl = tokenUrlEdit_->text().trimmed().toStdString();
        provider.scope = scopeEdit_->text().trimmed().toStdString();
    }
    provider.clientId = clientIdEdit_->text().trimmed().toStdString();
    provider.clientSecret = clientSecretEdit_->text().toStdString();
    return provider;
}

// An empty name means no sign-in; the accessible name is kept equal to the shown text.
void LogonFields::SetSignedInAs(const QString& who) {
    signInState_->setText(who.isEmpty() ? QString::fromLatin1(account_texts::kNotSignedIn)
                                        : QString::fromLatin1(account_texts::kSignedInAs) + who);
    signInState_->setAccessibleName(signInState_->text());
}

}  // namespace skarrow
