#include "settings/AccountCommands.h"

#include "register/client/RegisterClient.h"
#include "settings/SettingsTexts.h"
#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

// What the cipher takes and gives: at most 255 characters.
constexpr std::size_t kCipherTextLimit = 255;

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
    if (std::string refusal = ValidateAccount(account); !refusal.empty()) {
        return Status::Error(std::move(refusal));
    }
    auto key = store.OpenKey(layout::AccountKey(account.name), true);
    if (!key) return key.status();
    if (auto st = key.value().WriteString(layout::kHost, account.host); !st) return st;
    if (auto st = key.value().WriteString(layout::kUser, account.user); !st) return st;
    return key.value().WriteString(layout::kPassword,
                                   reg::EncryptString(account.password, volumeKey));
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
                                             const std::string& volumeKey) {
    if (name.empty() || name.find('\\') != std::string::npos) {
        return Status::Error("no account " + name);
    }
    auto key = store.OpenKey(layout::AccountKey(name), false);
    if (!key) return key.status();
    auto stored = key.value().ReadString(layout::kPassword);
    if (!stored) return stored.status();
    return reg::DecryptString(stored.value().substr(0, kCipherTextLimit),
                              volumeKey.substr(0, kCipherTextLimit));
}

}  // namespace skarrow
