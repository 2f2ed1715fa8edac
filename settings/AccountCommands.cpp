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
    if (account.port && (*account.port < 1 || *account.port > 65535)) {
        return std::string(texts::kPortOutOfRange);
    }
    return {};
}

Status SaveAccount(SettingsStore& store, const Account& account,
                        const std::string& volumeKey) {
    if (std::string refusal = ValidateAccount(account); !refusal.empty()) {
        return Status::Error(std::move(refusal));
    }
    auto key = store.OpenKey(layout::AccountKey(account.name), true);
    if (!key) return key.status();
    StoreKey& values = key.value();

    // The server the trusted certificate was shown by, before it is overwritten.
    auto oldHost = values.ReadString(layout::kHost);
    if (!oldHost) return oldHost.status();
    auto oldPort = values.ReadInteger(layout::kPort);
    const int oldPortNumber = oldPort ? oldPort.value() : kPlainPort;
    const int port = account.port.value_or(kPlainPort);

    if (auto st = values.WriteString(layout::kHost, account.host); !st) return st;
    if (auto st = values.WriteString(layout::kUser, account.user); !st) return st;
    if (auto st =
            values.WriteString(layout::kPassword, reg::EncryptString(account.password, volumeKey));
        !st)
        return st;
    if (auto st = port == kPlainPort ? values.DeleteValue(layout::kPort)
                                     : values.WriteInteger(layout::kPort, port);
        !st)
        return st;
    if (auto st = account.security == ConnectionSecurity::kNone
                      ? values.DeleteValue(layout::kSecurity)
                      : values.WriteString(layout::kSecurity, SecurityName(account.security));
        !st)
        return st;
    if (oldHost.value() != account.host || oldPortNumber != port) {
        return values.DeleteValue(layout::kCertSha256);
    }
    return Status();
}

Status ReadAccountConnection(SettingsStore& store, Account& account) {
    if (account.name.empty() || account.name.find('\\') != std::string::npos) {
        return Status::Error("no account " + account.name);
    }
    auto key = store.OpenKey(layout::AccountKey(account.name), false);
    if (!key) return key.status();
    const StoreKey& values = key.value();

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
        if (!port || port.value() < 1 || port.value() > 65535) {
            return Status::Error(std::string(texts::kPortOutOfRange));
        }
        account.port = port.value();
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

Status TrustAccountCertificate(SettingsStore& store, const std::string& name,
                                    const std::string& sha256) {
    if (name.empty() || name.find('\\') != std::string::npos) {
        return Status::Error("no account " + name);
    }
    const auto normal = NormalizeFingerprint(sha256);
    if (!normal) return Status::Error(std::string(texts::kBadFingerprint));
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
