#include "AccountCommandsUi.h"

#include <QDialog>
#include <QString>

#include "AccountEditor.h"
#include "AccountEditorTexts.h"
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

}  // namespace skarrow
