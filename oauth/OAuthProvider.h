#pragma once
// Where an OAuth2 sign-in goes: the provider's authorize and token addresses,
// the scope that grants POP3, and the client the user or the build registered.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace skarrow {

enum class ProviderKind { kGoogle, kMicrosoft, kCustom };

struct OAuthProvider {
    ProviderKind kind = ProviderKind::kCustom;
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string scope;
    std::string clientId;
    /// Empty for a public client; some providers hand out one all the same.
    std::string clientSecret;
    /// Further query parameters of the authorize address (Google's
    /// access_type=offline, without which it sends no refresh token).
    std::vector<std::pair<std::string, std::string>> authorizeExtras;
};

/// The preset of kind (Google or Microsoft) with the client set at build time
/// (empty when none was); a custom provider with nothing filled in.
OAuthProvider PresetProvider(ProviderKind kind);

/// "google", "microsoft" or "custom" (the name kept in the store and given to
/// --oauth2); nothing for any other text.
std::optional<ProviderKind> ParseProviderKind(const std::string& name);
const char* ProviderKindName(ProviderKind kind);

/// Why provider cannot be signed in with (a text of OAuthTexts.h), or "".
std::string ValidateProvider(const OAuthProvider& provider);

}  // namespace skarrow
