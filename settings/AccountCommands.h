#pragma once
// The account commands on the settings store: save, delete, pick, and reading
// an account's password back in plain text.

#include <string>

#include "settings/Account.h"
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
/// A trusted certificate (CertSha256) is kept unless Host or Port changes: it
/// belonged to the old server. An existing account whose name
/// differs only in case is overwritten and keeps its key name. Fails with
/// ValidateAccount's text for an account it refuses (nothing written), or with
/// the store's failure (values written before it stay).
Status SaveAccount(SettingsStore& store, const Account& account, const std::string& volumeKey);

/// Fills account.port, account.security and account.certSha256 from the
/// values of the account named account.name (absent values: 110 as nothing,
/// "none", no certificate). Fails when the key does not exist, the store
/// fails, or a value is not what it must be (a SettingsTexts.h text).
Status ReadAccountConnection(SettingsStore& store, Account& account);

/// Stores sha256 (any form NormalizeFingerprint takes) as the account's
/// trusted certificate. Fails when the account does not exist, the text is
/// no fingerprint, or the store fails.
Status TrustAccountCertificate(SettingsStore& store, const std::string& name,
                                    const std::string& sha256);

/// Removes the account's key with its values. Fails when it does not exist or
/// the store fails.
Status DeleteAccount(SettingsStore& store, const std::string& name);

/// Stores position as SelAccount, creating Options when absent.
Status PickAccount(SettingsStore& store, int position);

/// The account's deciphered password: its Password value ("" when absent)
/// and volumeKey, each cut to 255 characters, through DecryptString. Fails
/// when the account's key does not exist, Password is not a string, or the
/// store fails.
Result<std::string> ReadAccountPassword(SettingsStore& store, const std::string& name,
                                             const std::string& volumeKey);

}  // namespace skarrow
