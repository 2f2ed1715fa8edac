#pragma once
// One run of the terminal tool: find the account and the filter settings,
// check, print the rows, delete the ticked ones when asked, end with QUIT.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "CheckTool.h"
#include "pop3/Connection.h"
#include "settings/PasswordVault.h"

namespace skarrow {

/// What a run takes from the process around it.
struct ToolEnvironment {
    std::ostream& out;
    std::ostream& err;
    /// The password for --host/--user (SKARROW_PASSWORD); empty when unset.
    std::string password;
    /// Lets Qt process its events, or nothing.
    std::function<void()> pump;
    /// The settings store file for the account forms.
    std::string storePath;
    /// The volume key that deciphers stored passwords.
    std::function<std::string()> volumeKey;
    std::unique_ptr<Connection> connection;
    /// Where an account's password kept in the desktop keyring is read from
    /// (null: no keyring; such an account then cannot be checked).
    PasswordVault* vault = nullptr;
    /// The file of the servers' logon delays (LogonDelayFile); empty: none
    /// are remembered.
    std::string logonDelaysPath;
    /// The file where checks remember the messages they fetched; empty: none.
    std::string seenStorePath{};
    /// Starts the user's browser at the sign-in address; false when it
    /// cannot (the address is then printed). Null: always printed.
    std::function<bool(const std::string& url)> openBrowser{};
};

/// The exit status: 0 completed, 1 abandoned or refused, 2 connecting failed
/// (or the OAuth2 provider did not answer), 3 logon refused (or its method not
/// offered), or the OAuth2 sign-in failed, is missing or no longer accepted,
/// 4 no secure connection could be made, 5 the server's logon delay has not
/// passed. Never throws.
int RunCheckTool(const ToolOptions& options, ToolEnvironment& env);

}  // namespace skarrow
