#pragma once
// The window side of the account commands New Account, Edit Account and
// Delete Account: each opens what it needs (a fresh account editor, or the
// "Are you sure?" question), calls the account commands on the store and has
// the main window rebuild its accounts list afterwards. The main window's
// toolbar buttons only call these.

#include <functional>
#include <optional>
#include <string>

#include "ui/Prompts.h"
#include "check/Account.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"
#include "settings/StartupSettings.h"

class QWidget;

namespace skarrow {

class AccountEditor;
class TokenService;

class AccountCommandsUi {
public:
    /// The selected row of the accounts list, or nothing when no row is selected.
    using SelectedRow = std::function<std::optional<AccountRow>()>;
    /// The volume key as the main window last built it.
    using VolumeKey = std::function<std::string()>;
    /// Empties the accounts list and runs the main window's start-up steps again.
    using Rebuild = std::function<void()>;
    /// Called with every fresh editor before it is shown (tests look at it here).
    using EditorOpened = std::function<void(AccountEditor& editor)>;

    /// store must outlive the commands; parent (may be null) owns the boxes.
    AccountCommandsUi(SettingsStore& store, VolumeKey volumeKey, SelectedRow selectedRow,
                      Rebuild rebuild, QWidget* parent = nullptr,
                      Prompts prompts = Prompts::Standard());

    /// New Account: an empty "Add Account" editor; OK saves and rebuilds.
    /// Returns true when an account was saved.
    bool NewAccount();
    /// Edit Account: an "Account Properties" editor filled from the selected
    /// row and its deciphered password. Does nothing without a selected row or
    /// when the password cannot be read. Returns true when the account was saved.
    bool EditAccount();
    /// Edit Account for the account of row, whether selected or not (a check
    /// whose sign-in ran out opens it so the user can sign in again).
    bool EditAccount(const AccountRow& row);
    /// Delete Account: asks "Are you sure?"; on Yes deletes the selected
    /// account and rebuilds. Does nothing without a selection. Returns true
    /// when the account was deleted; a store failure ends it silently (false).
    bool DeleteAccount();

    void SetEditorOpened(EditorOpened hook) { editorOpened_ = std::move(hook); }
    /// The desktop keyring for "Keep the password in the desktop keyring"
    /// (null: none; such a save then keeps the enciphered form and says so).
    void SetPasswordVault(PasswordVault* vault) { vault_ = vault; }
    /// The sign-ins behind "Sign in…" (null: signing in is refused with a box).
    void SetTokenService(TokenService* tokens) { tokens_ = tokens; }
    /// Opens the sign-in address (the desktop's browser unless a test sets another).
    void SetOpenUrl(std::function<void(const std::string& url)> open) { openUrl_ = std::move(open); }

private:
    bool RunEditor(AccountEditor& editor);
    bool Save(AccountEditor& editor, const Account& typed);
    /// "Sign in…": signs the typed user at the typed host in with the chosen
    /// provider and shows who is signed in, or why not.
    void SignIn(AccountEditor& editor);

    SettingsStore& store_;
    VolumeKey volumeKey_;
    SelectedRow selectedRow_;
    Rebuild rebuild_;
    QWidget* parent_;
    Prompts prompts_;
    EditorOpened editorOpened_;
    PasswordVault* vault_ = nullptr;
    TokenService* tokens_ = nullptr;
    std::function<void(const std::string& url)> openUrl_;
};

}  // namespace skarrow
