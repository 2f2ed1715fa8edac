#pragma once
// Where the check session gets the account to check: the main window answers
// with the ticked row of its accounts list; the terminal tool with its own.

#include <optional>

#include "settings/Account.h"

namespace skarrow {

class AccountSource {
public:
    virtual ~AccountSource() = default;

    /// The chosen account with its plain password, or nothing when none is
    /// chosen. May throw (a store or cipher failure); the check is then abandoned.
    virtual std::optional<Account> ChosenAccount() = 0;
};

}  // namespace skarrow
