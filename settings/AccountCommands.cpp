/*
 * Keeps account settings in a key store, with one key per account under the accounts key. Saving
 * validates the account first, then writes each value. Values that hold their default are deleted
 * rather than written. The password goes either to an enciphered value made with the volume key or
 * to a keyring vault, and a password-store value records which. Reading reverses this, with
 * PasswordOf choosing the source from that value. Keyring entries are named through KeyName, so
 * they follow the letter case the account key was first stored under. The file also keeps the
 * selected account index and one trusted certificate fingerprint per account.
 */
#include "settings/AccountCommands.h"

#include "register/client/RegisterClient.h"
#include "settings/SettingsTexts.h"
#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

// What the cipher takes and gives: at most 255 characters.
constexpr std::size_t kCipherTextLimit = 255;

// Only ASCII letters are folded to lower case; every other byte must match exactly. Names of
// different lengths are unequal at once.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The name the account's key has in the store: an account saved again under
// another letter case keeps its first name, and so must its keyring entry.
std::string KeyName(SettingsStore& store, const std::string& name) {
    // The accounts key is opened without creating it. If it is missing or cannot be listed, the
    // given name is used unchanged. For example, with "Work" stored, "WORK" gives "Work".
    auto accounts = store.OpenKey(layout::kAccountsKey, false);
    if (!accounts) return name;
    auto names = accounts.value().SubkeyNames();
    if (!names) return name;
    for (const std::string& stored : names.value()) {
        if (SameNameIgnoringCase(stored, name)) return stored;
    }
    return name;
}

}  // namespace

// Returns an empty string when the account may be saved; otherwise the first refusal text, checked
// in the order name, backslash, password length, port.
std::string ValidateAccount(const Account& account) {
    if (account.name.empty()) return std::string(texts::kAccountNameEmpty);
    // The store splits key paths at "\", so such a name would land in a
    // different key than the one the accounts list shows.
    if (account.name.find('\\') != std::string::npos) {
        return std::string(texts::kAccountNameBackslash);
    }
    // From 184 bytes on, the enciphered text is cut at 255 characters and no
    // longer deciphers to the password: the account could never log on.
    if (account.password.size() > kMaxPasswordLength) return std::string(texts::kPasswordTooLong);
    // The port is checked only when one is set, so 0 and 65536 are refused but an unset port
    // passes.
    if (account.port && (*account.port < 1 || *account.port > 65535)) {
        return std::string(texts::kPortOutOfRange);
    }
    return {};
}

Status SaveAccount(SettingsStore& store, const Account& account,
                        const std::string& volumeKey) {
    // The short form always saves the password enciphered, without a vault, and reports only the
    // status.
    return SaveAccount(store, account, volumeKey, PasswordPlace::kEnciphered, nullptr).status;
}

AccountSave SaveAccount(SettingsStore& store, const Account& account, const std::string& volumeKey,
                        PasswordPlace place, PasswordVault* vault) {
    AccountSave save;
    // Validation comes before any store access, so a refused account leaves the store unchanged.
    if (std::string refusal = ValidateAccount(account); !refusal.empty()) {
        save.status = Status::Error(std::move(refusal));
        return save;
    }
    const std::string keyName = KeyName(store, account.name);
    // The earlier password place is read before anything is written. Later code uses it to decide
    // whether the keyring entry must be removed. If this read fails, nothing is removed.
    const auto wasInKeyring = AccountPasswordPlace(store, keyName);
    // Opening with create set makes the key for a new account.
    auto key = store.OpenKey(layout::AccountKey(account.name), true);
    if (!key) {
        save.status = key.status();
        return save;
    }
    StoreKey& values = key.value();

    // The server the trusted certificate was shown by, before it is overwritten.
    auto oldHost = values.ReadString(layout::kHost);
    if (!oldHost) {
        save.status = oldHost.status();
        return save;
    }
    auto oldPort = values.ReadInteger(layout::kPort);
    // A missing port counts as kPlainPort. This matches the save below, which stores kPlainPort by
    // deleting the value.
    const int oldPortNumber = oldPort ? oldPort.value() : kPlainPort;
    const int port = account.port.value_or(kPlainPort);

    if (place == PasswordPlace::kKeyring) {
        // The password reaches the keyring before the store forgets its
        // enciphered form, so a failure on the way loses nothing.
        const Status kept = vault ? vault->Write(keyName, account.password)
                                       : Status::Error(std::string(texts::kKeyringFellBack));
        if (kept) {
            save.place = PasswordPlace::kKeyring;
        } else {
            save.keyringFailure = kept.message();
        }
    }

    if (auto st = values.WriteString(layout::kHost, account.host); !st) {
        save.status = st;
        return save;
    }
    if (auto st = values.WriteString(layout::kUser, account.user); !st) {
        save.status = st;
        return save;
    }
    // Default values are deleted rather than written: a kPlainPort port, security kNone, the timer
    // off, no interval and logon kAuto. Readers must therefore treat a missing value as that
    // default.
    if (auto st = port == kPlainPort ? values.DeleteValue(layout::kPort)
                                     : values.WriteInteger(layout::kPort, port);
        !st) {
        save.status = st;
        return save;
    }
    if (auto st = account.security == ConnectionSecurity::kNone
                      ? values.DeleteValue(layout::kSecurity)
                      : values.WriteString(layout::kSecurity, SecurityName(account.security));
        !st) {
        save.status = st;
        return save;
    }
    if (auto st = account.checkOnTimer ? values.WriteString(layout::kCheckOnTimer, layout::kFlagOn)
                                       : values.DeleteValue(layout::kCheckOnTimer);
        !st) {
        save.status = st;
        return save;
    }
    if (auto st = account.timerMinutes
                      ? values.WriteInteger(layout::kTimerInterval, *account.timerMinutes)
                      : values.DeleteValue(layout::kTimerInterval);
        !st) {
        save.status = st;
        return save;
    }
    if (auto st = account.logon == LogonMethod::kAuto
                      ? values.DeleteValue(layout::kLogon)
                      : values.WriteString(layout::kLogon, LogonMethodKey(account.logon));
        !st) {
        save.status = st;
        return save;
    }
    // A trusted certificate belongs to the server that showed it.
    if (oldHost.value() != account.host || oldPortNumber != port) {
        if (auto st = values.DeleteValue(layout::kCertSha256); !st) {
            save.status = st;
            return save;
        }
    }
    // The keyring marker is written before the enciphered password is deleted. If writing the
    // marker fails, the enciphered password stays readable.
    if (save.place == PasswordPlace::kKeyring) {
        if (auto st = values.WriteString(layout::kPasswordStore, layout::kPasswordStoreKeyring);
            !st) {
            save.status = st;
            return save;
        }
        save.status = values.DeleteValue(layout::kPassword);
        return save;
    }
    // The enciphered password is written before the keyring marker is deleted, so a failure in
    // between leaves a marker that still points at the keyring. The result of vault->Remove is not
    // checked.
    save.status =
        values.WriteString(layout::kPassword, reg::EncryptString(account.password, volumeKey));
    if (!save.status) return save;
    save.status = values.DeleteValue(layout::kPasswordStore);
    // Moved back out of the keyring: the keyring forgets it too.
    if (save.status && vault && wasInKeyring && wasInKeyring.value() == PasswordPlace::kKeyring) {
        vault->Remove(keyName);
    }
    return save;
}

namespace {

bool NamesAccount(const std::string& name) {
    // An empty name would name Accounts itself, a backslash a key below another.
    return !name.empty() && name.find('\\') == std::string::npos;
}

// A missing marker, or any text other than kPasswordStoreKeyring, means the password is enciphered
// in the store.
Result<PasswordPlace> PasswordPlaceOf(const StoreKey& values) {
    auto exists = values.ValueExists(layout::kPasswordStore);
    if (!exists) return exists.status();
    if (!exists.value()) return PasswordPlace::kEnciphered;
    auto place = values.ReadString(layout::kPasswordStore);
    if (!place) return place.status();
    return place.value() == layout::kPasswordStoreKeyring ? PasswordPlace::kKeyring
                                                          : PasswordPlace::kEnciphered;
}

Result<std::string> PasswordOf(SettingsStore& store, const StoreKey& values,
                               const std::string& name, const std::string& volumeKey,
                               PasswordVault* vault) {
    auto place = PasswordPlaceOf(values);
    if (!place) return place.status();
    // A keyring password is looked up under KeyName, the same name SaveAccount used. If no vault
    // is given, that is an error rather than an empty password.
    if (place.value() == PasswordPlace::kKeyring) {
        if (!vault) return Status::Error(std::string(texts::kKeyringNotAvailable));
        return vault->Read(KeyName(store, name));
    }
    auto stored = values.ReadString(layout::kPassword);
    if (!stored) return stored.status();
    // Both the stored text and the volume key are cut to 255 characters before deciphering.
    return reg::DecryptString(stored.value().substr(0, kCipherTextLimit),
                              volumeKey.substr(0, kCipherTextLimit));
}

// Each value that is missing or empty gives its default. An unreadable or unparseable value stops
// with its own error text. Fields are reset first, so an Account used again does not keep earlier
// values.
Status ConnectionOf(const StoreKey& values, Account& account) {
    auto security = values.ReadString(layout::kSecurity);
    if (!security) return Status::Error(std::string(texts::kUnknownSecurity));
    account.security = ConnectionSecurity::kNone;
    if (!security.value().empty()) {
        const auto parsed = ParseSecurity(security.value());
        if (!parsed) return Status::Error(std::string(texts::kUnknownSecurity));
        account.security = *parsed;
    }

    auto hasPort = values.ValueExists(layout::kPort);
    if (!hasPort) return hasPort.status();
    account.port.reset();
    if (hasPort.value()) {
        auto port = values.ReadInteger(layout::kPort);
        // The port range is the same as in ValidateAccount. A stored 0 or 65536 is an error here,
        // not a default.
        if (!port || port.value() < 1 || port.value() > 65535) {
            return Status::Error(std::string(texts::kPortOutOfRange));
        }
        account.port = port.value();
    }

    auto logon = values.ReadString(layout::kLogon);
    if (!logon) return Status::Error(std::string(texts::kUnknownLogon));
    account.logon = LogonMethod::kAuto;
    if (!logon.value().empty()) {
        const auto parsed = ParseLogonMethod(logon.value());
        if (!parsed) return Status::Error(std::string(texts::kUnknownLogon));
        account.logon = *parsed;
    }

    auto fingerprint = values.ReadString(layout::kCertSha256);
    if (!fingerprint) return Status::Error(std::string(texts::kBadFingerprint));
    account.certSha256.clear();
    if (!fingerprint.value().empty()) {
        const auto normal = NormalizeFingerprint(fingerprint.value());
        if (!normal) return Status::Error(std::string(texts::kBadFingerprint));
        account.certSha256 = *normal;
    }
    return Status();
}

bool PipeliningOf(const StoreKey& values) {
    auto value = values.ReadString(layout::kPipelining);
    // An unreadable value counts as pipelining on. Only an ASCII-lower-cased copy equal to
    // kPipeliningOff turns it off.
    if (!value) return true;
    std::string lower = value.value();
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return lower != layout::kPipeliningOff;
}

// The timer values never keep an account from being checked: an unreadable
// flag is off, an interval out of bounds is the common one.
void TimerOf(const StoreKey& values, Account& account) {
    const auto on = values.ValueExists(layout::kCheckOnTimer);
    // The timer flag counts as on whenever the value exists, whatever it holds.
    account.checkOnTimer = on && on.value();
    account.timerMinutes.reset();
    const auto exists = values.ValueExists(layout::kTimerInterval);
    if (!exists || !exists.value()) return;
    const auto minutes = values.ReadInteger(layout::kTimerInterval);
    // An interval outside 1 to kMaxTimerMinutes, or one that cannot be read, leaves timerMinutes
    // unset.
    if (minutes && minutes.value() >= 1 && minutes.value() <= kMaxTimerMinutes)
        account.timerMinutes = minutes.value();
}

}  // namespace

Result<PasswordPlace> AccountPasswordPlace(SettingsStore& store, const std::string& name) {
    if (!NamesAccount(name)) return Status::Error("no account " + name);
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) return key.status();
    return PasswordPlaceOf(key.value());
}

// Only the timer and connection values are read, while name, host, user and password stay as
// given. TimerOf runs first, so its values are set even when ConnectionOf then fails.
Status ReadAccountConnection(SettingsStore& store, Account& account) {
    if (!NamesAccount(account.name)) return Status::Error("no account " + account.name);
    auto key = store.OpenKey(layout::AccountKey(account.name), false);
    if (!key) return key.status();
    TimerOf(key.value(), account);
    return ConnectionOf(key.value(), account);
}

// A name that cannot be an account, or a key known not to exist, gives an empty optional with
// success. An open failure is an error when the key exists or its existence cannot be read.
Result<std::optional<Account>> ReadAccount(SettingsStore& store, const std::string& name,
                                           const std::string& volumeKey, PasswordVault* vault) {
    if (!NamesAccount(name)) return std::optional<Account>();
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) {
        auto exists = store.KeyExists(layout::AccountKey(name));
        if (exists && !exists.value()) return std::optional<Account>();
        return key.status();
    }
    const StoreKey& values = key.value();
    auto host = values.ReadString(layout::kHost);
    if (!host) return host.status();
    auto user = values.ReadString(layout::kUser);
    if (!user) return user.status();
    auto password = PasswordOf(store, values, name, volumeKey, vault);
    if (!password) return password.status();
    Account account{name, host.value(), user.value(), password.value()};
    if (Status st = ConnectionOf(values, account); !st) return st;
    account.pipelining = PipeliningOf(values);
    TimerOf(values, account);
    return std::optional<Account>(std::move(account));
}

// Any missing piece gives an empty optional, and only a failure to list the account names is an
// error. For example, index 2 with two names gives none.
Result<std::optional<std::string>> ChosenAccountName(SettingsStore& store) {
    const std::optional<std::string> none;
    auto options = store.OpenKey(layout::kOptionsKey, false);
    if (!options) return none;
    auto selected = options.value().ReadInteger(layout::kSelAccount);
    if (!selected) return none;
    auto accounts = store.OpenKey(layout::kAccountsKey, false);
    if (!accounts) return none;
    auto names = accounts.value().SubkeyNames();
    if (!names) return names.status();
    if (selected.value() < 0 || selected.value() >= static_cast<std::int32_t>(names.value().size()))
        return none;
    return std::optional(names.value()[static_cast<std::size_t>(selected.value())]);
}

Status TrustAccountCertificate(SettingsStore& store, const std::string& name,
                                    const std::string& sha256) {
    // The same name check as NamesAccount, done inline.
    if (name.empty() || name.find('\\') != std::string::npos) {
        return Status::Error("no account " + name);
    }
    const auto normal = NormalizeFingerprint(sha256);
    if (!normal) return Status::Error(std::string(texts::kBadFingerprint));
    // The key is opened without create, so a fingerprint cannot make an unknown account appear.
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) return key.status();
    return key.value().WriteString(layout::kCertSha256, *normal);
}

Status DeleteAccount(SettingsStore& store, const std::string& name) {
    // An empty name would name Accounts itself.
    if (name.empty() || name.find('\\') != std::string::npos) {
        return Status::Error("no account " + name);
    }
    return store.DeleteKey(layout::AccountKey(name));
}

Status PickAccount(SettingsStore& store, int position) {
    auto options = store.OpenKey(layout::kOptionsKey, true);
    if (!options) return options.status();
    // The position is stored unchecked. ChosenAccountName treats an index out of range as no
    // selection.
    return options.value().WriteInteger(layout::kSelAccount, position);
}

Result<std::string> ReadAccountPassword(SettingsStore& store, const std::string& name,
                                        const std::string& volumeKey, PasswordVault* vault) {
    // Unlike ReadAccount, a missing account is reported as an error, not as an empty result.
    if (!NamesAccount(name)) return Status::Error("no account " + name);
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) return key.status();
    return PasswordOf(store, key.value(), name, volumeKey, vault);
}

}  // namespace skarrow
