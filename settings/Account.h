#pragma once

#include <string>

namespace skarrow {

/// One POP3 account: its name (the name of its key under Accounts), host, user
/// name and password. Where it comes from the store, the password is plain only
/// after it has been deciphered.
struct Account {
    std::string name;
    std::string host;
    std::string user;
    std::string password;
    /// "Pipelining" of the account: true for "auto" (the default: pipeline
    /// when the server allows it), false for "off" (one command at a time).
    bool pipelining = true;
};

}  // namespace skarrow
