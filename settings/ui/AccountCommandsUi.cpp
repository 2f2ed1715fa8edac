#include "AccountCommandsUi.h"

#include <QDesktopServices>
#include <QDialog>
#include <QString>
#include <QUrl>

#include "AccountEditor.h"
#include "AccountEditorTexts.h"
#include "LogonFields.h"

#include <QPushButton>
#include "oauth/TokenService.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsTexts.h"
#include "ui/ByteText.h"

namespace skarrow {

AccountCommandsUi::AccountCommandsUi(SettingsStore& store, VolumeKey volumeKey,
                                     SelectedRow selectedRow, Rebuild rebuild, QWidget* parent,
                                     Prompts prompts)
    : store_(store),
      volumeKey_(std::move(volumeKey)),
      selectedRow_(std::move(selectedRow)),
      rebuild_(std::move(rebuild)),
      parent_(parent),
      prompts_(std::move(prompts)) {
}

bool AccountCommandsUi::NewAccount() {
    AccountEditor editor(parent_);
    editor.setWindowTitle(QString::fromLatin1(account_texts::kAddCaption));
    return RunEditor(editor);
}

bool AccountCommandsUi::EditAccount() {
    const std::optional<AccountRow> row = selectedRow_ ? selectedRow_() : std::nullopt;
    if (!row) return false;
    return EditAccount(*row);
}

bool AccountCommandsUi::EditAccount(const AccountRow& selected) {
    const AccountRow* row = &selected;
    const Result<PasswordPlace> place = AccountPasswordPlace(store_, row->name);
    // The account went away or its password cannot be read: the command ends
    // here without a word, as every store failure of these commands does.
    if (!place) return false;
    Result<std::string> password =
        ReadAccountPassword(store_, row->name, volumeKey_(), vault_);
    if (!password) {
        // Except the keyring's: the user must learn why the editor does not open.
        if (place.value() == PasswordPlace::kKeyring) {
            prompts_.error(parent_, QString::fromStdString(password.status().message()));
        }
        return false;
    }

    Account account{row->name, row->host, row->user, password.value()};
    // A value of the wrong kind shows as its default (110, None), which saving
    // then writes over; what was read before it stays.
    (void)ReadAccountConnection(store_, account);

    AccountEditor editor(parent_);
    editor.setWindowTitle(QString::fromLatin1(account_texts::kEditCaption));
    editor.FillForEdit(account);
    editor.SetKeepInKeyring(place.value() == PasswordPlace::kKeyring);
    editor.Logon()->SetLogon(
        account.logon, tokens_ ? tokens_->KeptProvider(account.host, account.user) : std::nullopt,
        tokens_ ? QString::fromStdString(tokens_->SignedInAs(account.host, account.user))
                : QString());
    return RunEditor(editor);
}

bool AccountCommandsUi::DeleteAccount() {
    const std::optional<AccountRow> row = selectedRow_ ? selectedRow_() : std::nullopt;
    if (!row) return false;
    const QString question =
        QString::fromLatin1(account_texts::kConfirmDelete) + QLatin1Char('\n') +
        QString::fromLatin1(account_texts::kConfirmDeleteWhich)
            .arg(FromBytes(row->name), FromBytes(row->user), FromBytes(row->host));
    if (!prompts_.confirm(parent_, question)) {
        return false;
    }
    if (!skarrow::DeleteAccount(store_, row->name)) return false;
    if (rebuild_) rebuild_();
    return true;
}

bool AccountCommandsUi::RunEditor(AccountEditor& editor) {
    bool saved = false;
    editor.SetOkHandler([this, &editor, &saved](const Account& typed) {
        saved = Save(editor, typed);
        return saved;
    });
    QObject::connect(editor.Logon(), &LogonFields::SignInRequested, &editor,
                     [this, &editor] { SignIn(editor); });
    if (editorOpened_) editorOpened_(editor);
    prompts_.runModal(editor);
    return saved;
}

bool AccountCommandsUi::Save(AccountEditor& editor, const Account& typed) {
    // An account the store cannot hold is refused here, with the editor kept
    // open so the user can put it right.
    if (const std::string why = ValidateAccount(typed); !why.empty()) {
        prompts_.error(&editor, QString::fromStdString(why));
        return false;
    }
    // A store failure leaves whatever was written and keeps the editor open;
    // the list is rebuilt only after a complete save.
    const AccountSave save = SaveAccount(
        store_, typed, volumeKey_(),
        editor.KeepInKeyring() ? PasswordPlace::kKeyring : PasswordPlace::kEnciphered, vault_);
    if (!save.status) return false;
    if (!save.keyringFailure.empty()) {
        // Saved all the same, enciphered; the box shows it is not in the keyring.
        editor.SetKeepInKeyring(false);
        prompts_.error(&editor, QString::fromUtf8(texts::kKeyringFellBack.data(),
                                                  qsizetype(texts::kKeyringFellBack.size())));
    }
    if (rebuild_) rebuild_();
    return true;
}

void AccountCommandsUi::SignIn(AccountEditor& editor) {
    const Account typed = editor.TypedAccount();
    const std::optional<OAuthProvider> provider = editor.Logon()->Provider();
    if (!provider || !tokens_ || typed.host.empty() || typed.user.empty()) {
        prompts_.error(&editor, QString::fromLatin1(account_texts::kSignInNeedsHostAndUser));
        return;
    }
    if (const std::string why = ValidateProvider(*provider); !why.empty()) {
        prompts_.error(&editor, QString::fromStdString(why));
        return;
    }
    SignInOptions options;
    options.loginHint = typed.user;
    options.openUrl = openUrl_ ? openUrl_ : [](const std::string& url) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };
    // The window stays answerable while the browser is out: the sign-in
    // waits in an event loop of its own.
    editor.Logon()->SignInButton()->setEnabled(false);
    const Result<std::string> who = tokens_->SignIn(
        typed.host, typed.user, *provider, options,
        editor.KeepInKeyring() ? PasswordPlace::kKeyring : PasswordPlace::kEnciphered);
    editor.Logon()->SignInButton()->setEnabled(true);
    if (!who) {
        prompts_.error(&editor, QString::fromStdString(who.status().message()));
        return;
    }
    editor.Logon()->SetSignedInAs(QString::fromStdString(who.value()));
}

}  // namespace skarrow
