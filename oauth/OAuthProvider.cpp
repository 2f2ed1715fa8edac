/*
 * Builds the built-in OAuth2 provider presets, converts provider kinds to and from their stored
 * names, and checks a provider before a sign-in starts. Each preset's client ID and secret come
 * from build-time macros that default to empty, so a preset built without them fails
 * ValidateProvider with kNoClientId until the user enters a client ID.
 */
#include "OAuthProvider.h"

#include "OAuthTexts.h"

// The client registered for the packaged program, when the build names one
// (-DSKARROW_GOOGLE_CLIENT_ID=..., see CMakeLists.txt).
#ifndef SKARROW_GOOGLE_CLIENT_ID
#define SKARROW_GOOGLE_CLIENT_ID ""
#endif
#ifndef SKARROW_GOOGLE_CLIENT_SECRET
#define SKARROW_GOOGLE_CLIENT_SECRET ""
#endif
#ifndef SKARROW_MICROSOFT_CLIENT_ID
// Microsoft has no secret macro, so its preset always keeps an empty clientSecret, which is the
// public-client case.
#define SKARROW_MICROSOFT_CLIENT_ID ""
#endif

namespace skarrow {

OAuthProvider PresetProvider(ProviderKind kind) {
    OAuthProvider provider;
    provider.kind = kind;
    switch (kind) {
        case ProviderKind::kGoogle:
            provider.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
            provider.tokenUrl = "https://oauth2.googleapis.com/token";
            provider.scope = "https://mail.google.com/";
            provider.clientId = SKARROW_GOOGLE_CLIENT_ID;
            provider.clientSecret = SKARROW_GOOGLE_CLIENT_SECRET;
            // Google sends a refresh token only for offline access, and only
            // on the first consent unless it is asked for again.
            provider.authorizeExtras = {{"access_type", "offline"}, {"prompt", "consent"}};
            break;
        case ProviderKind::kMicrosoft:
            provider.authorizeUrl =
                "https://login.microsoftonline.com/common/oauth2/v2.0/authorize";
            provider.tokenUrl = "https://login.microsoftonline.com/common/oauth2/v2.0/token";
            // In the standard OAuth2 scope, offline_access is what asks this endpoint for a
            // refresh token, so it plays the role that authorizeExtras plays for Google.
            provider.scope = "https://outlook.office.com/POP.AccessAsUser.All offline_access";
            provider.clientId = SKARROW_MICROSOFT_CLIENT_ID;
            break;
        // A custom preset keeps its kind and leaves every address, scope and client field empty
        // for the user to fill in.
        case ProviderKind::kCustom:
            break;
    }
    return provider;
}

std::optional<ProviderKind> ParseProviderKind(const std::string& name) {
    if (name == "google") return ProviderKind::kGoogle;
    if (name == "microsoft") return ProviderKind::kMicrosoft;
    if (name == "custom") return ProviderKind::kCustom;
    return std::nullopt;
}

// Each kind's name parses back to the same kind, and kCustom or any value outside the enum gives
// "custom".
const char* ProviderKindName(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::kGoogle:
            return "google";
        case ProviderKind::kMicrosoft:
            return "microsoft";
        case ProviderKind::kCustom:
            break;
    }
    return "custom";
}

namespace {

bool IsWebAddress(const std::string& url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

// The first failing check wins: with both URLs empty only kNoAuthorizeUrl is returned. An empty
// result means the provider is usable; scope and clientSecret are never checked.
std::string ValidateProvider(const OAuthProvider& provider) {
    if (provider.authorizeUrl.empty()) return std::string(oauthtexts::kNoAuthorizeUrl);
    if (provider.tokenUrl.empty()) return std::string(oauthtexts::kNoTokenUrl);
    if (!IsWebAddress(provider.authorizeUrl) || !IsWebAddress(provider.tokenUrl))
        return std::string(oauthtexts::kBadUrl);
    if (provider.clientId.empty()) return std::string(oauthtexts::kNoClientId);
    return {};
}

}  // namespace skarrow
