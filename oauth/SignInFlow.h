#pragma once
// The OAuth2 authorization code flow with PKCE through Qt Network
// Authorization: the user's browser opens the provider's page, the provider
// sends it back to http://127.0.0.1:PORT/ where this flow listens, and the
// code it brings is exchanged for tokens at the token address with the same
// redirect address and the PKCE verifier. An answer that carries another
// state than the one this sign-in sent is never exchanged.
//
// Waits in a local event loop, so a QCoreApplication must exist.

#include <functional>
#include <string>

#include "OAuthProvider.h"
#include "OAuthTokens.h"
#include "common/Status.h"

namespace skarrow {

struct SignInOptions {
    /// Called once with the authorize address: starts the browser, or prints
    /// the address for the user. Must not block.
    std::function<void(const std::string& url)> openUrl;
    /// The account's user name, passed as login_hint so the provider offers it first.
    std::string loginHint;
    /// How long the user may take in the browser.
    int timeoutSeconds = 300;
};

/// The tokens of a finished sign-in. Fails, with a text of OAuthTexts.h, when
/// the provider cannot be used, the user or the provider refuses, the answer
/// belongs to another sign-in, no refresh token comes back, or time runs out.
Result<OAuthTokens> SignIn(const OAuthProvider& provider, const SignInOptions& options);

}  // namespace skarrow
