#pragma once
// The accounts of the settings store as the check engine asks for them: the
// chosen one read whole from its key (ReadAccount), and a certificate the
// user trusts kept with it (CertSha256).

#include <functional>
#include <optional>
#include <string>

#include "check/AccountSource.h"
#include "settings/AccessTokenSource.h"
#include "settings/PasswordVault.h"
#include "settings/SettingsStore.h"

namespace skarrow {

class StoredAccounts : public AccountSource {
public:
    /// The name of the chosen account, or nothing when none is chosen.
    using ChosenName = std::function<std::optional<std::string>()>;
    /// The volume key that deciphers stored passwords, as it is now.
    using VolumeKey = std::function<std::string()>;

    /// store must outlive this; vault may be null (no keyring).
    StoredAccounts(SettingsStore& store, ChosenName chosenName, VolumeKey volumeKey,
                   PasswordVault* vault = nullptr);

    void SetVault(PasswordVault* vault) { vault_ = vault; }
    /// Where an account that logs on with OAuth2 gets its access token (null:
    /// such an account cannot be checked). tokens must outlive this.
    void SetTokens(AccessTokenSource* tokens) { tokens_ = tokens; }
    /// Called with the account and the reason when only a new sign-in gets
    /// the account a token (the window offers it), before the check is
    /// abandoned.
    using SignInNeeded = std::function<void(const Account& account, const std::string& why)>;
    void SetSignInNeeded(SignInNeeded hook) { signInNeeded_ = std::move(hook); }

    /// What the user answers when the keyring cannot give an account's
    /// password: the password, and whether to keep it in the keyring.
    struct PasswordAnswer {
        std::string password;
        bool remember = true;
    };
    /// Asks for the password of the account named first, saying why (the
    /// keyring's failure); nothing when the user cancels or cannot be asked.
    using PasswordAsker =
        std::function<std::optional<PasswordAnswer>(const std::string& account,
                                                    const std::string& why)>;
    /// Asked when an account's password lives in the keyring and the keyring
    /// cannot give it; without one such a check fails with the keyring's reason.
    void SetPasswordAsker(PasswordAsker ask) { ask_ = std::move(ask); }

    /// The chosen account with its plain password, or for XOAUTH2 and
    /// OAUTHBEARER a live access token; nothing when none is chosen. A
    /// password the keyring cannot give is asked for (see SetPasswordAsker)
    /// and, when the user says so, kept there again. Throws
    /// std::runtime_error with the store's reason when it cannot be read, and
    /// with the sign-in's when no token can be had.
    std::optional<Account> ChosenAccount() override;
    /// Keeps sha256 as the certificate the account trusts; false when it cannot.
    bool TrustCertificate(const Account& account, const std::string& sha256) override;
    /// For XOAUTH2 and OAUTHBEARER: the token source renews next time.
    void LogonRefused(const Account& account) override;

private:
    SettingsStore& store_;
    ChosenName chosenName_;
    VolumeKey volumeKey_;
    PasswordVault* vault_;
    PasswordAsker ask_;
    AccessTokenSource* tokens_ = nullptr;
    SignInNeeded signInNeeded_;
};

}  // namespace skarrow
