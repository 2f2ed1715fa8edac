#pragma once
// The desktop keyring as a PasswordVault: the freedesktop Secret Service
// (GNOME Keyring, KWallet and others) through QtKeychain. Each password is
// kept under the service "Skarrow" with the account's name as its key.
//
// QtKeychain works in jobs that finish on the event loop; every call here
// waits for its job in a local event loop, so a QCoreApplication must exist
// (the desktop program and skarrow-check both have one).

#include <QString>

#include "settings/PasswordVault.h"

namespace skarrow {

class SecretServiceVault : public PasswordVault {
public:
    /// service: the name the passwords are filed under ("Skarrow" in the program).
    explicit SecretServiceVault(QString service = QStringLiteral("Skarrow"));

    Status Write(const std::string& account, const std::string& password) override;
    Result<std::string> Read(const std::string& account) override;
    Status Remove(const std::string& account) override;

private:
    QString service_;
};

}  // namespace skarrow
