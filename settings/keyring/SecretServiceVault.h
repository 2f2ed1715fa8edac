#pragma once
// The desktop keyring as a PasswordVault: the freedesktop Secret Service
// (GNOME Keyring, KWallet and others) through libsecret. Each password is
// kept under the service "Skarrow" with the account's name as its key, in the
// form earlier versions wrote, so their items stay readable. A keyring that
// restarted since the last call is reached again: the stale connection is
// dropped and the call tried once more.

#include <QString>

#include "settings/PasswordVault.h"

namespace skarrow {

class SecretServiceVault : public PasswordVault {
public:
    /// service: the name the passwords are filed under ("Skarrow" in the program).
    explicit SecretServiceVault(QString service = QStringLiteral("Skarrow"));

    Status Write(const std::string& account, const std::string& password) override;
    Status WriteLabelled(const std::string& account, const std::string& password,
                         const std::string& label) override;
    Result<std::string> Read(const std::string& account) override;
    Status Remove(const std::string& account) override;

private:
    QString service_;
};

}  // namespace skarrow
