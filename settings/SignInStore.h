#pragma once
// What an OAuth2 sign-in leaves behind, kept per host and user (so that an
// account and skarrow-check's --host/--user find the same one) under
// SignIns\<user>@<host>: the provider's addresses, scope and client, the
// name the provider signed in, and the refresh token, which is kept like a
// password: in the desktop keyring where asked (TokenStore = "keyring", the
// keyring entry "oauth2:<user>@<host>"), else enciphered under the volume key
// (RefreshToken). The cipher takes at most 183 characters at a time, and
// refresh tokens run to well over a thousand, so a long one is enciphered in
// pieces joined by "|", a character the cipher's output never holds.

#include <optional>
#include <string>

#include "common/Status.h"
#include "settings/AccountCommands.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"

namespace skarrow {

struct SignInRecord {
    /// "google", "microsoft" or "custom".
    std::string provider;
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string scope;
    std::string clientId;
    std::string clientSecret;
    std::string refreshToken;
    /// Who the provider signed in (its identity token), else the user name.
    std::string signedInAs;
};

/// Keeps record for user at host, replacing what was there. With kKeyring the
/// refresh token goes to vault and falls back to the store when vault is null
/// or fails (the place used is returned). Fails when host or user is empty or
/// holds "\", or the store fails.
Result<PasswordPlace> SaveSignIn(SettingsStore& store, const std::string& host,
                                 const std::string& user, const SignInRecord& record,
                                 const std::string& volumeKey, PasswordPlace place,
                                 PasswordVault* vault);

/// The sign-in kept for user at host; nothing when there is none. Without
/// withRefreshToken the token is left empty and no keyring is asked. Fails
/// when it cannot be read (the store, the keyring).
Result<std::optional<SignInRecord>> ReadSignIn(SettingsStore& store, const std::string& host,
                                               const std::string& user,
                                               const std::string& volumeKey, PasswordVault* vault,
                                               bool withRefreshToken = true);

/// Forgets the sign-in of user at host, in the keyring too (none is no error).
Status ForgetSignIn(SettingsStore& store, const std::string& host, const std::string& user,
                    PasswordVault* vault);

/// Where the refresh token of user at host belongs: in the keyring when an
/// account with this host and user keeps its password there.
PasswordPlace SignInPlaceFor(SettingsStore& store, const std::string& host,
                             const std::string& user);

/// text enciphered in pieces under volumeKey, and back.
std::string EncipherLong(const std::string& text, const std::string& volumeKey);
std::string DecipherLong(const std::string& stored, const std::string& volumeKey);

}  // namespace skarrow
