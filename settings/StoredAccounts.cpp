#include "settings/StoredAccounts.h"

#include <stdexcept>

#include "settings/AccountCommands.h"

namespace skarrow {

StoredAccounts::StoredAccounts(SettingsStore& store, ChosenName chosenName, VolumeKey volumeKey,
                               PasswordVault* vault)
    : store_(store),
      chosenName_(std::move(chosenName)),
      volumeKey_(std::move(volumeKey)),
      vault_(vault) {
}

std::optional<Account> StoredAccounts::ChosenAccount() {
    const std::optional<std::string> name = chosenName_ ? chosenName_() : std::nullopt;
    if (!name) return std::nullopt;
    Result<std::optional<Account>> account =
        ReadAccount(store_, *name, volumeKey_ ? volumeKey_() : std::string(), vault_);
    if (!account) throw std::runtime_error(account.status().message());
    // The row was ticked, and its account has gone from the store since.
    if (!account.value()) throw std::runtime_error("no account " + *name);
    Account& chosen = *account.value();
    if (TakesAccessToken(chosen.logon)) {
        if (!tokens_) throw std::runtime_error("OAuth2 sign-in is not available");
        const AccessTokenAnswer answer = tokens_->AccessToken(chosen.host, chosen.user);
        if (!answer.status) {
            if (answer.signInNeeded && signInNeeded_) signInNeeded_(chosen, answer.status.message());
            throw std::runtime_error(answer.status.message());
        }
        chosen.password = answer.token;
    }
    return std::move(account.value());
}

void StoredAccounts::LogonRefused(const Account& account) {
    if (tokens_ && TakesAccessToken(account.logon)) tokens_->Refused(account.host, account.user);
}

bool StoredAccounts::TrustCertificate(const Account& account, const std::string& sha256) {
    return TrustAccountCertificate(store_, account.name, sha256).ok();
}

}  // namespace skarrow
