/*
 * Sits between the settings store and the provider. AccessToken answers from an in-memory cache
 * keyed "user@host" until a minute before expiry. Past that point it reads the kept sign-in,
 * refreshes, saves a rotated refresh token and caches the new access token. SignIn runs the
 * interactive flow and stores its record, and Refused drops the cached entry. KeptProvider and
 * SignedInAs read the store without asking the vault.
 */
#include "TokenService.h"

#include "OAuthTexts.h"
#include "TokenRefresh.h"

namespace skarrow {

namespace {

// A token about to run out is renewed first: the logon itself takes time.
constexpr std::chrono::seconds kMargin(60);

std::string Who(const std::string& host, const std::string& user) {
    return user + " at " + host;
}

}  // namespace

OAuthProvider ProviderOf(const SignInRecord& record) {
    // An unknown provider name falls back to the custom preset; the kept addresses, scope and
    // client then override the preset's.
    OAuthProvider provider = PresetProvider(
        ParseProviderKind(record.provider).value_or(ProviderKind::kCustom));
    provider.authorizeUrl = record.authorizeUrl;
    provider.tokenUrl = record.tokenUrl;
    provider.scope = record.scope;
    provider.clientId = record.clientId;
    provider.clientSecret = record.clientSecret;
    return provider;
}

TokenService::TokenService(SettingsStore& store, std::function<std::string()> volumeKey,
                           PasswordVault* vault, int timeoutSeconds, Clock clock)
    : store_(store),
      volumeKey_(std::move(volumeKey)),
      vault_(vault),
      timeoutSeconds_(timeoutSeconds),
      clock_(std::move(clock)) {}

AccessTokenAnswer TokenService::AccessToken(const std::string& host, const std::string& user) {
    AccessTokenAnswer answer;
    const std::string name = user + "@" + host;
    if (auto found = live_.find(name);
        found != live_.end() && clock_() + kMargin < found->second.expiresAt) {
        answer.token = found->second.token;
        return answer;
    }
    // The stale entry goes even if the renewal below fails, so an expiring token is never handed
    // out.
    live_.erase(name);
    const std::string volumeKey = volumeKey_ ? volumeKey_() : std::string();
    auto kept = ReadSignIn(store_, host, user, volumeKey, vault_);
    // A store error passes through with signInNeeded false; a missing record is handled next.
    if (!kept) {
        answer.status = kept.status();
        return answer;
    }
    if (!kept.value() || kept.value()->refreshToken.empty()) {
        answer.signInNeeded = true;
        answer.status = Status::Error(std::string(oauthtexts::kNotSignedIn) + Who(host, user) +
                                      std::string(oauthtexts::kSignInFirst));
        return answer;
    }
    SignInRecord record = std::move(*kept.value());
    RefreshOutcome renewed = RefreshAccessToken(ProviderOf(record), record.refreshToken,
                                                timeoutSeconds_);
    // Only a provider refusal asks for a new sign-in. An unreachable provider returns its own
    // status and leaves the kept record as it was, so a later call can retry.
    if (!renewed.status) {
        answer.signInNeeded = renewed.refused;
        answer.status = renewed.refused
                            ? Status::Error(std::string(oauthtexts::kSignInExpired) +
                                            Who(host, user) + std::string(oauthtexts::kSignInAgain))
                            : renewed.status;
        return answer;
    }
    // A provider that rotates its refresh tokens has just withdrawn the kept one.
    if (!renewed.tokens.refreshToken.empty() &&
        renewed.tokens.refreshToken != record.refreshToken) {
        record.refreshToken = renewed.tokens.refreshToken;
        // Saved to the place this sign-in already uses.
        auto saved = SaveSignIn(store_, host, user, record, volumeKey,
                                SignInPlaceFor(store_, host, user), vault_);
        // On a failed save, the fresh access token is neither cached nor returned.
        if (!saved) {
            answer.status = saved.status();
            return answer;
        }
    }
    live_[name] = {renewed.tokens.accessToken, renewed.tokens.expiresAt};
    answer.token = renewed.tokens.accessToken;
    return answer;
}

void TokenService::Refused(const std::string& host, const std::string& user) {
    // The next AccessToken for this user renews with the provider.
    live_.erase(user + "@" + host);
}

Result<std::string> TokenService::SignIn(const std::string& host, const std::string& user,
                                         const OAuthProvider& provider,
                                         const SignInOptions& options, PasswordPlace place) {
    // Qualified, because an unqualified call here would name this member function.
    auto tokens = skarrow::SignIn(provider, options);
    if (!tokens) return tokens.status();
    SignInRecord record;
    record.provider = ProviderKindName(provider.kind);
    record.authorizeUrl = provider.authorizeUrl;
    record.tokenUrl = provider.tokenUrl;
    record.scope = provider.scope;
    record.clientId = provider.clientId;
    record.clientSecret = provider.clientSecret;
    record.refreshToken = tokens.value().refreshToken;
    // Falls back to the account's user name when the provider names nobody.
    record.signedInAs = tokens.value().signedInAs.empty() ? user : tokens.value().signedInAs;
    auto saved = SaveSignIn(store_, host, user, record, volumeKey_ ? volumeKey_() : std::string(),
                            place, vault_);
    if (!saved) return saved.status();
    // Caches the sign-in's own access token, so the first AccessToken needs no refresh.
    live_[user + "@" + host] = {tokens.value().accessToken, tokens.value().expiresAt};
    return record.signedInAs;
}

std::optional<OAuthProvider> TokenService::KeptProvider(const std::string& host,
                                                        const std::string& user) {
    // The provider's settings only: no keyring is asked for the token.
    auto kept = ReadSignIn(store_, host, user, volumeKey_ ? volumeKey_() : std::string(), nullptr,
                            false);
    if (!kept || !kept.value()) return std::nullopt;
    return ProviderOf(*kept.value());
}

std::string TokenService::SignedInAs(const std::string& host, const std::string& user) {
    auto kept = ReadSignIn(store_, host, user, volumeKey_ ? volumeKey_() : std::string(), nullptr,
                            false);
    if (!kept || !kept.value()) return {};
    return kept.value()->signedInAs;
}

}  // namespace skarrow
