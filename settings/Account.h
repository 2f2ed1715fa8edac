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
};

}  // namespace skarrow
