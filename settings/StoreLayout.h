#pragma once
// Where the program keeps its settings in the store: the key paths and the
// value names, in one place.

#include <string>
#include <string_view>

#include "check/CheckOptions.h"

namespace skarrow::layout {

inline constexpr std::string_view kProgramKey = "\\Software\\Quorvane\\Skarrow";
inline constexpr std::string_view kOptionsKey = "\\Software\\Quorvane\\Skarrow\\Options";
inline constexpr std::string_view kAccountsKey = "\\Software\\Quorvane\\Skarrow\\Accounts";
/// One subkey per OAuth2 sign-in, named "<user>@<host>" (settings/SignInStore.h).
inline constexpr std::string_view kSignInsKey = "\\Software\\Quorvane\\Skarrow\\SignIns";

// Values under Options.
inline constexpr std::string_view kWorkDir = "WorkDir";
inline constexpr std::string_view kPreview = "Preview";
inline constexpr std::string_view kSelAccount = "SelAccount";
/// "0" while the user has hidden the message list's Score column.
inline constexpr std::string_view kScoreColumn = "ScoreColumn";
// The check options: their names, defaults and bounds are the engine's.
inline constexpr std::string_view kUseFilter = options::kUseFilter.name;
inline constexpr std::string_view kLearn = options::kLearn.name;
inline constexpr std::string_view kNoConfirmation = options::kNoConfirmation.name;
inline constexpr std::string_view kLines = options::kLines.name;
inline constexpr std::string_view kTimeout = options::kTimeout.name;
inline constexpr std::string_view kCheckInterval = options::kCheckInterval.name;
inline constexpr std::string_view kDecodeHeaders = options::kDecodeHeaders.name;
inline constexpr std::string_view kMatchDecoded = options::kMatchDecoded.name;

// Values under Accounts\<name>.
inline constexpr std::string_view kHost = "Host";
inline constexpr std::string_view kUser = "User";
inline constexpr std::string_view kPassword = "Password";
/// Integer 1 to 65535; absent means 110.
inline constexpr std::string_view kPort = "Port";
/// "none", "starttls" or "tls"; absent means "none".
inline constexpr std::string_view kSecurity = "Security";
/// The SHA-256 fingerprint of the one certificate the user trusts ("AB:CD:...").
inline constexpr std::string_view kCertSha256 = "CertSha256";
/// "auto" (absent: the same) or "off".
inline constexpr std::string_view kPipelining = "Pipelining";
inline constexpr std::string_view kPipeliningAuto = "auto";
inline constexpr std::string_view kPipeliningOff = "off";
/// A flag: the timer checks the account too ("Check on the timer").
inline constexpr std::string_view kCheckOnTimer = "CheckOnTimer";
/// Integer 1 to 1440, the account's own timer interval in minutes; absent:
/// the common CheckInterval.
inline constexpr std::string_view kTimerInterval = "TimerInterval";
/// The logon method: "auto" (absent: the same), "user", "apop", "plain",
/// "login", "cram-md5", "scram-sha-1", "scram-sha-256", "xoauth2" or "oauthbearer".
inline constexpr std::string_view kLogon = "Logon";
/// "keyring" when the password lives in the desktop keyring instead of Password.
inline constexpr std::string_view kPasswordStore = "PasswordStore";
inline constexpr std::string_view kPasswordStoreKeyring = "keyring";

// Values under SignIns\<user>@<host>.
inline constexpr std::string_view kSignInProvider = "Provider";
inline constexpr std::string_view kSignInAuthorizeUrl = "AuthorizeUrl";
inline constexpr std::string_view kSignInTokenUrl = "TokenUrl";
inline constexpr std::string_view kSignInScope = "Scope";
inline constexpr std::string_view kSignInClientId = "ClientId";
/// Enciphered, as RefreshToken.
inline constexpr std::string_view kSignInClientSecret = "ClientSecret";
inline constexpr std::string_view kSignedInAs = "SignedInAs";
/// Enciphered in pieces joined by "|"; absent when TokenStore = "keyring".
inline constexpr std::string_view kRefreshToken = "RefreshToken";
inline constexpr std::string_view kTokenStore = "TokenStore";

/// The text a flag value is written with; only its presence counts.
inline constexpr std::string_view kFlagOn = "1";
/// The text that turns off a flag kept as "1" or "0" (DecodeHeaders).
inline constexpr std::string_view kFlagOff = "0";

/// The key path of the account called name.
inline std::string AccountKey(std::string_view name) {
    std::string path(kAccountsKey);
    path += '\\';
    path += name;
    return path;
}

/// The key path of the sign-in called name ("<user>@<host>").
inline std::string SignInKey(std::string_view name) {
    std::string path(kSignInsKey);
    path += '\\';
    path += name;
    return path;
}

}  // namespace skarrow::layout
