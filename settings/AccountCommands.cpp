#include "settings/AccountCommands.h"

#include "register/client/RegisterClient.h"
#include "settings/SettingsTexts.h"
#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

// What the cipher takes and gives: at most 255 characters.
constexpr std::size_t kCipherTextLimit = 255;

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
    return {};
}

Status SaveAccount(SettingsStore& store, const Account& account,
                        const std::string& volumeKey) {
    return SaveAccount(store, account, volumeKey, PasswordPlace::kEnciphered, nullptr).status;
}

AccountSave SaveAccount(SettingsStore& store, const Account& account, const std::string& volumeKey,
                        PasswordPlace place, PasswordVault* vault) {
    AccountSave save;
    if (std::string refusal = ValidateAccount(account); !refusal.empty()) {
        save.status = Status::Error(std::move(refusal));
        return save;
    }
    const std::string keyName = KeyName(store, account.name);
    const auto wasInKeyring = AccountPasswordPlace(store, keyName);
    auto key = store.OpenKey(layout::AccountKey(account.name), true);
    if (!key) {
        save.status = key.status();
        return save;
    }
    StoreKey& values = key.value();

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
    if (save.place == PasswordPlace::kKeyring) {
        if (auto st = values.WriteString(layout::kPasswordStore, layout::kPasswordStoreKeyring);
            !st) {
            save.status = st;
            return save;
        }
        save.status = values.DeleteValue(layout::kPassword);
        return save;
    }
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

Result<PasswordPlace> AccountPasswordPlace(SettingsStore& store, const std::string& name) {
    if (name.empty() || name.find('\\') != std::string::npos) {
        return Status::Error("no account " + name);
    }
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) return key.status();
    auto exists = key.value().ValueExists(layout::kPasswordStore);
    if (!exists) return exists.status();
    if (!exists.value()) return PasswordPlace::kEnciphered;
    auto place = key.value().ReadString(layout::kPasswordStore);
    if (!place) return place.status();
    return place.value() == layout::kPasswordStoreKeyring ? PasswordPlace::kKeyring
                                                          : PasswordPlace::kEnciphered;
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
    return options.value().WriteInteger(layout::kSelAccount, position);
}

Result<std::string> ReadAccountPassword(SettingsStore& store, const std::string& name,
                                             const std::string& volumeKey, PasswordVault* vault) {
    if (name.empty() || name.find('\\') != std::string::npos) {
        return Status::Error("no account " + name);
    }
    auto place = AccountPasswordPlace(store, name);
    if (!place) return place.status();
    if (place.value() == PasswordPlace::kKeyring) {
        if (!vault) return Status::Error(std::string(texts::kKeyringNotAvailable));
        return vault->Read(KeyName(store, name));
    }
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) return key.status();
    auto stored = key.value().ReadString(layout::kPassword);
    if (!stored) return stored.status();
    return reg::DecryptString(stored.value().substr(0, kCipherTextLimit),
                              volumeKey.substr(0, kCipherTextLimit));
}

}  // namespace skarrow
