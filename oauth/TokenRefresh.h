#pragma once
// Renewing an access token with the refresh token (RFC 6749, section 6): one
// form POST to the provider's token address.
//
// Waits in a local event loop, so a QCoreApplication must exist.

#include <string>

#include "OAuthProvider.h"
#include "OAuthTokens.h"
#include "common/Status.h"

namespace skarrow {

struct RefreshOutcome {
    Status status;
    /// True when the provider answered and refused the refresh token
    /// (revoked, expired): only a new sign-in helps. False for a provider that
    /// could not be reached, which may answer next time.
    bool refused = false;
    OAuthTokens tokens;
};

/// A new access token for refreshToken (and the provider's new refresh token,
/// where it rotates them).
RefreshOutcome RefreshAccessToken(const OAuthProvider& provider, const std::string& refreshToken,
                                  int timeoutSeconds);

}  // namespace skarrow
