#pragma once
// The account a check connects to, as the engine takes it: the settings store
// (settings/AccountCommands.h) and skarrow-check's arguments produce it.

#include <optional>
#include <string>
#include <utility>

#include "pop3/ConnectionSecurity.h"
#include "pop3/LogonMethod.h"

namespace skarrow {

/// One POP3 account: its name (the name of its key under Accounts), host, user
/// name and password, and how to reach the server. Where it comes from the
/// store, the password is plain only after it has been deciphered.
struct Account {
    Account() = default;
    Account(std::string accountName, std::string accountHost, std::string userName,
            std::string plainPassword)
        : name(std::move(accountName)),
          host(std::move(accountHost)),
          user(std::move(userName)),
          password(std::move(plainPassword)) {}

    std::string name;
    std::string host;
    std::string user;
    std::string password;
    /// The server's port; nothing for the usual 110 (the POP3 client's default).
    std::optional<int> port;
    ConnectionSecurity security = ConnectionSecurity::kNone;
    /// The one certificate trusted although it does not verify ("AB:CD:..."); empty when none.
    std::string certSha256;
    /// How the account logs on ("Logon" of the account): automatic, or one
    /// method. For XOAUTH2 and OAUTHBEARER the password is the access token.
    LogonMethod logon = LogonMethod::kAuto;
    /// "Pipelining" of the account: true for "auto" (the default: pipeline
    /// when the server allows it), false for "off" (one command at a time).
    bool pipelining = true;
    /// "Check on the timer": the timer checks this account too, in the
    /// background, whether or not it is the chosen one.
    bool checkOnTimer = false;
    /// The account's own timer interval in minutes (1 to kMaxTimerMinutes);
    /// nothing: the common "Check every N minutes".
    std::optional<int> timerMinutes;
};

/// The longest interval of an account's own timer: one day, as the common one.
inline constexpr int kMaxTimerMinutes = 1440;

}  // namespace skarrow
