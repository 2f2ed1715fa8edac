#pragma once
// The sign-ins of this user: signs in and keeps what the provider hands back
// (SignInStore), and answers the check with an access token, renewing it
// without asking when it has run out. Access tokens live only in memory; a
// new process renews once.

#include <chrono>
#include <functional>
#include <map>
#include <string>

#include "OAuthProvider.h"
#include "SignInFlow.h"
#include "settings/AccessTokenSource.h"
#include "settings/AccountCommands.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"
#include "settings/SignInStore.h"

namespace skarrow {

class TokenService : public AccessTokenSource {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    /// store must outlive this; vault may be null (no keyring).
    TokenService(SettingsStore& store, std::function<std::string()> volumeKey,
                 PasswordVault* vault, int timeoutSeconds = 60,
                 Clock clock = [] { return std::chrono::system_clock::now(); });

    AccessTokenAnswer AccessToken(const std::string& host, const std::string& user) override;
    void Refused(const std::string& host, const std::string& user) override;

    /// Signs user at host in with provider and keeps the sign-in (the refresh
    /// token where place says, falling back to the store). Returns who is
    /// signed in: the provider's name for the user, else user.
    Result<std::string> SignIn(const std::string& host, const std::string& user,
                               const OAuthProvider& provider, const SignInOptions& options,
                               PasswordPlace place);

    /// The provider kept for user at host; nothing when none is kept.
    std::optional<OAuthProvider> KeptProvider(const std::string& host, const std::string& user);
    /// Who is signed in for user at host; empty when nobody is.
    std::string SignedInAs(const std::string& host, const std::string& user);

private:
    struct Live {
        std::string token;
        std::chrono::system_clock::time_point expiresAt;
    };

    SettingsStore& store_;
    std::function<std::string()> volumeKey_;
    PasswordVault* vault_;
    int timeoutSeconds_;
    Clock clock_;
    std::map<std::string, Live> live_;
};

/// The provider a kept sign-in names.
OAuthProvider ProviderOf(const SignInRecord& record);

}  // namespace skarrow
