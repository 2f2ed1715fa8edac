/*
 * Holds the fixed user-facing texts of the sign-in as inline constexpr views, so any number of
 * files can include this header. Texts ending in ": " or a space are prefixes that a caller
 * completes with a detail, and some texts form one message only when joined in order.
 */
#pragma once
// The sign-in's own texts, in one place.

#include <string_view>

namespace skarrow::oauthtexts {

inline constexpr std::string_view kOpenAddress = "Open this address in your browser: ";
// ValidateProvider returns this for an empty clientId, which is what a preset built without a
// client macro has.
inline constexpr std::string_view kNoClientId =
    "No client ID for the sign-in: enter the one registered with the provider.";
inline constexpr std::string_view kNoAuthorizeUrl = "No sign-in address (authorize URL).";
inline constexpr std::string_view kNoTokenUrl = "No token address (token URL).";
inline constexpr std::string_view kBadUrl = "The sign-in addresses must be http or https URLs.";
inline constexpr std::string_view kNoLoopback =
    "Cannot wait for the browser's answer: no port of 127.0.0.1 is free.";
inline constexpr std::string_view kTimedOut = "The sign-in was not finished in time.";
inline constexpr std::string_view kOtherState =
    "The browser's answer did not belong to this sign-in; nothing was exchanged.";
// The trailing ": " leaves room for the provider's own reason.
inline constexpr std::string_view kDenied = "The provider refused the sign-in: ";
inline constexpr std::string_view kTokenRefused = "The provider refused the token request: ";
inline constexpr std::string_view kNoRefreshToken =
    "The provider sent no refresh token, so the sign-in cannot be renewed.";
// The trailing ": " is for the error of the failed request.
inline constexpr std::string_view kNoTokenAnswer = "The provider's token address did not answer: ";
inline constexpr std::string_view kBadTokenAnswer = "The provider's token answer cannot be read.";
inline constexpr std::string_view kCallbackPage =
    "Skarrow is signed in. You can close this page.";

}  // namespace skarrow::oauthtexts

namespace skarrow::oauthtexts {

/// "<user> at <host>" follows.
inline constexpr std::string_view kNotSignedIn = "Not signed in for ";
// This starts with ": " because it follows kNotSignedIn and the "<user> at <host>" text.
inline constexpr std::string_view kSignInFirst =
    ": sign in first (skarrow-check --sign-in, or the account editor's sign-in).";
// The message is this text, then the account, then kSignInAgain, which starts with a space.
inline constexpr std::string_view kSignInExpired = "The sign-in for ";
inline constexpr std::string_view kSignInAgain =
    " is no longer accepted by the provider: sign in again.";

}  // namespace skarrow::oauthtexts
