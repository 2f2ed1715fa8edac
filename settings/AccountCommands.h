#pragma once
// The account commands on the settings store: save, delete, pick, and reading
// an account's password back in plain text.

#include <optional>
#include <string>

#include "check/Account.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"

namespace skarrow {

/// Longest password whose enciphered text still fits the 255 characters the
/// cipher hands back, and so deciphers to itself again.
inline constexpr std::size_t kMaxPasswordLength = 183;

/// Why account cannot be saved as it is (one of the texts in
/// SettingsTexts.h), or "" when it can. The editor calls it before saving.
std::string ValidateAccount(const Account& account);

/// Creates or overwrites the account's key under Accounts with Host, User,
/// the password enciphered under volumeKey, and Port and Security, each
/// written only when it differs from 110 and "none" (and removed otherwise),
/// so that an account on the defaults stays exactly as accounts always were.
/// "Check on the timer" is the CheckOnTimer flag, the account's own interval
/// TimerInterval (each removed when off or absent).
/// A trusted certificate (CertSha256) is kept unless Host or Port changes: it
/// belonged to the old server. An existing account whose name
/// differs only in case is overwritten and keeps its key name. Fails with
/// ValidateAccount's text for an account it refuses (nothing written), or with
/// the store's failure (values written before it stay).
Status SaveAccount(SettingsStore& store, const Account& account, const std::string& volumeKey);

/// Fills account.port, account.security and account.certSha256, and the timer
/// values (checkOnTimer, timerMinutes: off and the common interval when
/// absent or unreadable), from the
/// values of the account named account.name (absent values: 110 as nothing,
/// "none", no certificate). Fails when the key does not exist, the store
/// fails, or a value is not what it must be (a SettingsTexts.h text).
Status ReadAccountConnection(SettingsStore& store, Account& account);

/// Stores sha256 (any form NormalizeFingerprint takes) as the account's
/// trusted certificate. Fails when the account does not exist, the text is
/// no fingerprint, or the store fails.
Status TrustAccountCertificate(SettingsStore& store, const std::string& name,
                                    const std::string& sha256);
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

/// The account called name as a check connects to it, read from its key in
/// one go: Host, User, the plain password (as ReadAccountPassword), Port,
/// Security and CertSha256 (as ReadAccountConnection) and Pipelining (false
/// only for "off", in any case; on when absent or unreadable) and the timer
/// values (as ReadAccountConnection). Nothing when
/// no account has that name. Fails when a value cannot be read or is not what
/// it must be, or the store fails.
Result<std::optional<Account>> ReadAccount(SettingsStore& store, const std::string& name,
                                           const std::string& volumeKey,
                                           PasswordVault* vault = nullptr);

/// The name of the account SelAccount picks among the account names, as the
/// start-up ticks its row; nothing when Options, SelAccount or Accounts is
/// missing or the position names none. Fails when the names cannot be listed.
Result<std::optional<std::string>> ChosenAccountName(SettingsStore& store);

}  // namespace skarrow
