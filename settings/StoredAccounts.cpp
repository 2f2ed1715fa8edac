#include "settings/StoredAccounts.h"

#include <stdexcept>

#include "settings/AccountCommands.h"

namespace skarrow {

namespace {

// The keyring as one read of the chosen account sees it: a password the
// keyring cannot give comes from the user instead.
class AskingVault : public PasswordVault {
public:
    AskingVault(PasswordVault& keyring, const StoredAccounts::PasswordAsker& ask)
        : keyring_(keyring), ask_(ask) {}

    Status Write(const std::string& account, const std::string& password) override {
        return keyring_.Write(account, password);
    }
    Result<std::string> Read(const std::string& account) override {
        Result<std::string> kept = keyring_.Read(account);
        if (kept) return kept;
        std::optional<StoredAccounts::PasswordAnswer> answer =
            ask_(account, kept.status().message());
        if (!answer) return kept;
        answered = std::move(answer);
        answeredKey = account;
        return answered->password;
    }
    Status Remove(const std::string& account) override { return keyring_.Remove(account); }

    std::optional<StoredAccounts::PasswordAnswer> answered;
    std::string answeredKey;  // the name the keyring files it under

private:
    PasswordVault& keyring_;
    const StoredAccounts::PasswordAsker& ask_;
};

}  // namespace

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
    std::optional<AskingVault> asking;
    if (vault_ && ask_) asking.emplace(*vault_, ask_);
    PasswordVault* vault = asking ? &*asking : vault_;
    Result<std::optional<Account>> account =
        ReadAccount(store_, *name, volumeKey_ ? volumeKey_() : std::string(), vault);
    if (!account) throw std::runtime_error(account.status().message());
    // The row was ticked, and its account has gone from the store since.
    if (!account.value()) throw std::runtime_error("no account " + *name);
    if (asking && asking->answered && asking->answered->remember) {
        // Kept again for the next check; a keyring still away is no reason
        // not to check with the password just typed.
        const Account& read = *account.value();
        vault_->WriteLabelled(asking->answeredKey, read.password, KeyringLabel(read.name, read.user, read.host));
    }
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
