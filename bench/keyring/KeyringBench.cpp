// Times ReadAccountPassword for an account whose password is enciphered in
// the settings store and for one whose password is in the desktop keyring
// (the Secret Service over D-Bus), and the keyring's write, in milliseconds
// per call: the check asks for the password once per check, so this is what a
// keyring adds to every check.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"
#include "settings/keyring/SecretServiceVault.h"

using namespace skarrow;

namespace {

const std::string kKey = "1A2B3C4D";

template <class F>
double MillisecondsPerCall(int rounds, F&& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) call();
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    return spent.count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir dir;
    SettingsStore store((dir.path() + QStringLiteral("/settings.sqlite")).toStdString());
    SecretServiceVault vault(QStringLiteral("Skarrow bench"));

    if (!SaveAccount(store, {"Plain", "h", "u", "s3cret"}, kKey)) return 1;
    const AccountSave kept =
        SaveAccount(store, {"Kept", "h", "u", "s3cret"}, kKey, PasswordPlace::kKeyring, &vault);
    if (!kept.status || kept.place != PasswordPlace::kKeyring) {
        std::fprintf(stderr, "no keyring answered: %s\n", kept.keyringFailure.c_str());
        return 1;
    }

    bool right = true;
    const double plain = MillisecondsPerCall(rounds, [&] {
        right = right && ReadAccountPassword(store, "Plain", kKey, &vault).value() == "s3cret";
    });
    const double keyring = MillisecondsPerCall(rounds, [&] {
        right = right && ReadAccountPassword(store, "Kept", kKey, &vault).value() == "s3cret";
    });
    const double write =
        MillisecondsPerCall(rounds, [&] { right = right && vault.Write("Kept", "s3cret").ok(); });
    vault.Remove("Kept");
    if (!right) return 1;
    std::printf("%d rounds\n", rounds);
    std::printf("read, enciphered in the store   %8.3f ms per call\n", plain);
    std::printf("read, desktop keyring (D-Bus)   %8.3f ms per call\n", keyring);
    std::printf("write, desktop keyring (D-Bus)  %8.3f ms per call\n", write);
    return 0;
}
