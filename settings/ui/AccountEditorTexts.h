#pragma once
// The texts the account editor and the account commands show, in one place.

namespace skarrow::account_texts {

inline constexpr char kAddCaption[] = "Add Account";
inline constexpr char kEditCaption[] = "Account Properties";

inline constexpr char kNameLabel[] = "Account Name:";
inline constexpr char kHostLabel[] = "Host:";
inline constexpr char kUserLabel[] = "Username:";
inline constexpr char kPasswordLabel[] = "Password:";
inline constexpr char kPortLabel[] = "Port:";
inline constexpr char kSecurityLabel[] = "Security:";

// The choices of "Security:", in the order of ConnectionSecurity.
inline constexpr char kSecurityNone[] = "None";
inline constexpr char kSecurityStartTls[] = "STARTTLS";
inline constexpr char kSecurityTls[] = "SSL/TLS";
// "Check on the timer" and its interval; at 0 the spin box says the account
// goes with the common "Check every N minutes".
inline constexpr char kCheckOnTimer[] = "Check on the timer";
inline constexpr char kTimerEveryLabel[] = "Every:";
inline constexpr char kTimerMinutesSuffix[] = " min";
inline constexpr char kTimerCommonInterval[] = "common interval";
inline constexpr char kKeepInKeyring[] = "Keep the password in the desktop keyring";

inline constexpr char kOk[] = "OK";
inline constexpr char kCancel[] = "Cancel";

inline constexpr char kConfirmDelete[] = "Are you sure?";
/// The line under it that names the account: %1 name, %2 user, %3 host.
inline constexpr char kConfirmDeleteWhich[] = "The account \"%1\" (%2@%3) will be deleted.";

inline constexpr char kConfirmTitle[] = "Confirm";
inline constexpr char kErrorTitle[] = "Error";

}  // namespace skarrow::account_texts

namespace skarrow::account_texts {

inline constexpr char kLogonLabel[] = "Logon:";
inline constexpr char kLogonAutomatic[] = "Automatic";
inline constexpr char kOAuthGoogle[] = "OAuth2 (Google)";
inline constexpr char kOAuthMicrosoft[] = "OAuth2 (Microsoft)";
inline constexpr char kOAuthOther[] = "OAuth2 (other)\u2026";
inline constexpr char kClientIdLabel[] = "Client ID:";
inline constexpr char kClientSecretLabel[] = "Client secret:";
inline constexpr char kAuthorizeUrlLabel[] = "Authorize URL:";
inline constexpr char kTokenUrlLabel[] = "Token URL:";
inline constexpr char kScopeLabel[] = "Scope:";
inline constexpr char kSignIn[] = "Sign in\u2026";
/// Followed by the name the provider signed in.
inline constexpr char kSignedInAs[] = "Signed in as ";
inline constexpr char kNotSignedIn[] = "Not signed in";
inline constexpr char kSignInNeedsHostAndUser[] =
    "Fill in the host and the user name before signing in.";

}  // namespace skarrow::account_texts
