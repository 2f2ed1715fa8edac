/*
 * Keeps and reads back OAuth2 sign-ins under one store key per user and host. SaveSignIn writes
 * the plain fields and the client secret, and puts the refresh token either in the vault or
 * enciphered in the store, clearing the other place so that ReadSignIn can tell from TokenStore
 * where to look. ForgetSignIn clears both places. SignInPlaceFor picks the place from the accounts
 * that share the host and user.
 */
#include "settings/SignInStore.h"

#include "register/client/RegisterClient.h"
#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

// Short enough to decipher to itself again (kMaxPasswordLength).
constexpr std::size_t kPiece = 180;
// Separates the enciphered pieces; the cipher's output never holds it, so splitting on it cannot
// cut inside a piece.
constexpr char kJoin = '|';

// Backslash is barred in both because it splits store paths. '@' is barred only in host, so the
// key name "<user>@<host>" still splits at its last '@' even when the user is an address.
bool Nameable(const std::string& host, const std::string& user) {
    return !host.empty() && !user.empty() && host.find('\\') == std::string::npos &&
           user.find('\\') == std::string::npos && host.find('@') == std::string::npos;
}

std::string VaultName(const std::string& host, const std::string& user) {
    return "oauth2:" + user + "@" + host;
}

Status NotNameable() { return Status::Error("no sign-in can be kept for this host and user"); }

}  // namespace

// Empty text gives an empty result with no cipher call. A 400-character text is cut at 0, 180 and
// 360 into pieces of 180, 180 and 40 characters, giving three enciphered pieces and two joins.
std::string EncipherLong(const std::string& text, const std::string& volumeKey) {
    std::string stored;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        if (at > 0) stored += kJoin;
        stored += reg::EncryptString(text.substr(at, kPiece), volumeKey);
    }
    return stored;
}

std::string DecipherLong(const std::string& stored, const std::string& volumeKey) {
    std::string text;
    std::size_t at = 0;
    // The non-empty test makes an empty stored value decipher to "". For "A|B" the loop deciphers
    // "A" (at 0, end 1), then "B" (at 2, no join found so end 3), and stops at 4.
    while (at <= stored.size() && !stored.empty()) {
        std::size_t end = stored.find(kJoin, at);
        if (end == std::string::npos) end = stored.size();
        text += reg::DecryptString(stored.substr(at, end - at), volumeKey);
        at = end + 1;
    }
    return text;
}

Result<PasswordPlace> SaveSignIn(SettingsStore& store, const std::string& host,
                                 const std::string& user, const SignInRecord& record,
                                 const std::string& volumeKey, PasswordPlace place,
                                 PasswordVault* vault) {
    if (!Nameable(host, user)) return NotNameable();
    // The keyring is used only when it is asked for, a vault is given and its Write succeeds;
    // anything else falls back to enciphering in the store.
    PasswordPlace used = PasswordPlace::kEnciphered;
    if (place == PasswordPlace::kKeyring && vault &&
        vault->Write(VaultName(host, user), record.refreshToken)) {
        used = PasswordPlace::kKeyring;
    }
    // Each write below is its own store transaction, so a failure partway leaves the values
    // already written.
    auto key = store.OpenKey(layout::SignInKey(user + "@" + host), true);
    if (!key) return key.status();
    StoreKey& values = key.value();
    const std::pair<std::string_view, std::string> plain[] = {
        {layout::kSignInProvider, record.provider},   {layout::kSignInAuthorizeUrl, record.authorizeUrl},
        {layout::kSignInTokenUrl, record.tokenUrl},   {layout::kSignInScope, record.scope},
        {layout::kSignInClientId, record.clientId},   {layout::kSignedInAs, record.signedInAs},
        {layout::kSignInClientSecret, EncipherLong(record.clientSecret, volumeKey)},
    };
    for (const auto& [name, value] : plain) {
        if (Status st = values.WriteString(name, value); !st) return st;
    }
    // After success exactly one of TokenStore and RefreshToken is present, so a token kept earlier
    // in the other place is never read back.
    if (used == PasswordPlace::kKeyring) {
        if (Status st = values.WriteString(layout::kTokenStore, layout::kPasswordStoreKeyring); !st)
            return st;
        if (Status st = values.DeleteValue(layout::kRefreshToken); !st) return st;
        return used;
    }
    if (Status st = values.WriteString(layout::kRefreshToken,
                                       EncipherLong(record.refreshToken, volumeKey));
        !st)
        return st;
    if (Status st = values.DeleteValue(layout::kTokenStore); !st) return st;
    return used;
}

Result<std::optional<SignInRecord>> ReadSignIn(SettingsStore& store, const std::string& host,
                                               const std::string& user,
                                               const std::string& volumeKey, PasswordVault* vault,
                                               bool withRefreshToken) {
    // Unlike SaveSignIn, an unusable host or user reads as no sign-in rather than as a failure.
    if (!Nameable(host, user)) return std::optional<SignInRecord>();
    const std::string path = layout::SignInKey(user + "@" + host);
    auto exists = store.KeyExists(path);
    if (!exists) return exists.status();
    // Checking first turns an absent key into no sign-in, where OpenKey without create would fail.
    if (!exists.value()) return std::optional<SignInRecord>();
    auto key = store.OpenKey(path, false);
    if (!key) return key.status();
    const StoreKey& values = key.value();
    SignInRecord record;
    const std::pair<std::string_view, std::string*> plain[] = {
        {layout::kSignInProvider, &record.provider}, {layout::kSignInAuthorizeUrl, &record.authorizeUrl},
        {layout::kSignInTokenUrl, &record.tokenUrl}, {layout::kSignInScope, &record.scope},
        {layout::kSignInClientId, &record.clientId}, {layout::kSignedInAs, &record.signedInAs},
    };
    for (const auto& [name, target] : plain) {
        auto value = values.ReadString(name);
        if (!value) return value.status();
        *target = value.value();
    }
    auto secret = values.ReadString(layout::kSignInClientSecret);
    if (!secret) return secret.status();
    record.clientSecret = DecipherLong(secret.value(), volumeKey);
    if (!withRefreshToken) return std::optional<SignInRecord>(std::move(record));
    auto tokenStore = values.ReadString(layout::kTokenStore);
    // A TokenStore that cannot be read as a string counts as not "keyring", and the token is then
    // read from RefreshToken.
    if (tokenStore && tokenStore.value() == layout::kPasswordStoreKeyring) {
        if (!vault) return Status::Error("the desktop keyring is not available");
        auto token = vault->Read(VaultName(host, user));
        if (!token) return token.status();
        record.refreshToken = token.value();
    } else {
        auto token = values.ReadString(layout::kRefreshToken);
        if (!token) return token.status();
        record.refreshToken = DecipherLong(token.value(), volumeKey);
    }
    return std::optional<SignInRecord>(std::move(record));
}

Status ForgetSignIn(SettingsStore& store, const std::string& host, const std::string& user,
                    PasswordVault* vault) {
    if (!Nameable(host, user)) return NotNameable();
    // What Remove returns is not checked, so a token that was never in the keyring is no error.
    if (vault) vault->Remove(VaultName(host, user));
    const std::string path = layout::SignInKey(user + "@" + host);
    auto exists = store.KeyExists(path);
    if (!exists) return exists.status();
    return exists.value() ? store.DeleteKey(path) : Status();
}

// A failure to read the accounts or any one account only yields kEnciphered; no error is passed
// on.
PasswordPlace SignInPlaceFor(SettingsStore& store, const std::string& host,
                             const std::string& user) {
    auto accounts = store.OpenKey(layout::kAccountsKey, false);
    if (!accounts) return PasswordPlace::kEnciphered;
    auto names = accounts.value().SubkeyNames();
    if (!names) return PasswordPlace::kEnciphered;
    for (const std::string& name : names.value()) {
        auto key = store.OpenKey(layout::AccountKey(name), false);
        if (!key) continue;
        auto h = key.value().ReadString(layout::kHost);
        auto u = key.value().ReadString(layout::kUser);
        // Host and User must match byte for byte, although the store compares names without regard
        // to case. The first matching account that keeps its password in the keyring decides.
        if (!h || !u || h.value() != host || u.value() != user) continue;
        auto place = AccountPasswordPlace(store, name);
        if (place && place.value() == PasswordPlace::kKeyring) return PasswordPlace::kKeyring;
    }
    return PasswordPlace::kEnciphered;
}

}  // namespace skarrow
