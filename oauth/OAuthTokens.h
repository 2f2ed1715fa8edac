#pragma once
// What a sign-in or a renewal hands back.

#include <chrono>
#include <string>

namespace skarrow {

struct OAuthTokens {
    std::string accessToken;
    /// Empty when the provider kept the old one (a renewal need not send one).
    std::string refreshToken;
    /// When the access token stops working, by the provider's expires_in.
    std::chrono::system_clock::time_point expiresAt{};
    /// The address the provider's identity token names, where it sent one; empty otherwise.
    std::string signedInAs;
};

}  // namespace skarrow
