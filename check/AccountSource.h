#pragma once
// Where the check session gets the account to check: for the window the
// settings store answers with the ticked row's account (StoredAccounts); the
// terminal tool with the account of its run.

#include <optional>
#include <string>

#include "check/Account.h"

namespace skarrow {

class AccountSource {
public:
    virtual ~AccountSource() = default;

    /// The chosen account with its plain password, or nothing when none is
    /// chosen. May throw (a store or cipher failure); the check is then abandoned.
    virtual std::optional<Account> ChosenAccount() = 0;

    /// Keeps sha256 as the certificate the account trusts from now on; false
    /// when it cannot be kept. A source that keeps nothing, as this default,
    /// returns false, and the check then trusts the certificate for this one
    /// connection only.
    /// The server refused the logon with what ChosenAccount gave: a source
    /// that hands out access tokens forgets this one and gets a new one next
    /// time. This default does nothing.
    virtual void LogonRefused(const Account& account) { (void)account; }

    virtual bool TrustCertificate(const Account& account, const std::string& sha256) {
        (void)account;
        (void)sha256;
        return false;
    }
};

}  // namespace skarrow
