#pragma once
// The account commands on the settings store: save, delete, pick, and reading
// an account's password back in plain text.

#include <string>

#include "settings/Account.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"

namespace skarrow {

/// Longest password whose enciphered text still fits the 255 characters the
/// cipher hands back, and so deciphers to itself again.
inline constexpr std::size_t kMaxPasswordLength = 183;

/// Why account cannot be saved as it is (one of the texts in
/// SettingsTexts.h), or "" when it can. The editor calls it before saving.
std::string ValidateAccount(const Account& account);

/// Creates or overwrites the account's key under Accounts with Host, User and
/// the password enciphered under volumeKey. An existing account whose name
/// differs only in case is overwritten and keeps its key name. Fails with
/// ValidateAccount's text for an account it refuses (nothing written), or with
/// the store's failure (values written before it stay).
Status SaveAccount(SettingsStore& store, const Account& account, const std::string& volumeKey);

/// Where an account's password is kept.
enum class PasswordPlace {
    kEnciphered,  ///< enciphered under the volume key, as the account's Password value
    kKeyring      ///< in the desktop keyring under the account's name (PasswordStore = "keyring")
};

/// What saving with a password place did.
struct AccountSave {
    /// The store's failure, or ValidateAccount's refusal.
    Status status;
    /// Where the password went: kEnciphered also when the keyring was asked for
    /// and did not answer.
    PasswordPlace place = PasswordPlace::kEnciphered;
    /// Why the keyring was not used although it was asked for; empty otherwise.
    std::string keyringFailure;
};

/// SaveAccount with the password kept where place says. kKeyring: the password
/// goes to vault under the account's key name, then the key gets Host, User
/// and PasswordStore = "keyring" and loses Password; when vault is null or
/// fails, the password is enciphered as with kEnciphered instead and
/// keyringFailure says why. kEnciphered: Password is written, PasswordStore
/// removed, and a password the vault still keeps for the account is removed
/// (that failure is ignored).
AccountSave SaveAccount(SettingsStore& store, const Account& account, const std::string& volumeKey,
                        PasswordPlace place, PasswordVault* vault);

/// Where the account's password is kept (kEnciphered when PasswordStore is
/// absent). Fails when the key does not exist or the store fails.
Result<PasswordPlace> AccountPasswordPlace(SettingsStore& store, const std::string& name);

/// Removes the account's key with its values. Fails when it does not exist or
/// the store fails.
Status DeleteAccount(SettingsStore& store, const std::string& name);

/// Stores position as SelAccount, creating Options when absent.
Status PickAccount(SettingsStore& store, int position);

/// The account's plain password. With PasswordStore = "keyring" it is read
/// from vault (failing when vault is null or fails); otherwise the Password
/// value ("" when absent) and volumeKey, each cut to 255 characters, go
/// through DecryptString. Fails when the account's key does not exist,
/// Password is not a string, or the store fails.
Result<std::string> ReadAccountPassword(SettingsStore& store, const std::string& name,
                                             const std::string& volumeKey,
                                             PasswordVault* vault = nullptr);

}  // namespace skarrow
