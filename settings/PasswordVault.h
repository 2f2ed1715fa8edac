#pragma once
// Where an account's password can live outside the settings store: the
// desktop keyring. An interface, so that the account logic stays windowless
// and free of any keyring library, and tests can put a fake in its place; the
// Secret Service one is SecretServiceVault (settings/keyring).

#include <string>

#include "common/Status.h"

namespace skarrow {

class PasswordVault {
public:
    virtual ~PasswordVault() = default;

    /// Keeps password under the account's name, replacing what was there.
    /// Fails with a plain sentence when no keyring answers or it refuses.
    virtual Status Write(const std::string& account, const std::string& password) = 0;
    /// Write, the item shown in the keyring's own windows as label (say
    /// "Skarrow: Work (me@pop.example)"). A vault without labels just writes.
    virtual Status WriteLabelled(const std::string& account, const std::string& password,
                                 const std::string& label) {
        (void)label;
        return Write(account, password);
    }
    /// The password kept under the account's name. Fails with
    /// texts::kKeyringNotFound when there is none, and with another sentence
    /// when no keyring answers.
    virtual Result<std::string> Read(const std::string& account) = 0;
    /// Forgets the password kept under the account's name (none is no error).
    virtual Status Remove(const std::string& account) = 0;
};

}  // namespace skarrow
