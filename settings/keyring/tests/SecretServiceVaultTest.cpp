// The keyring against a real Secret Service: GNOME Keyring, unlocked, on a
// private session bus that desktop-session.sh starts for this test
// (settings_keyring_tests). The NoKeyring cases run on a private bus where
// nothing owns the Secret Service (settings_no_keyring_tests).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#undef signals
#include <libsecret/secret.h>

#include "register/client/RegisterClient.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsTexts.h"
#include "settings/StoreLayout.h"
#include "settings/keyring/SecretServiceVault.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace L = layout;
const std::string kKey = "1A2B3C4D";

class KeyringTest : public ::testing::Test {
protected:
    std::optional<std::string> Stored(const std::string& account, std::string_view value) {
        auto key = store_.OpenKey(L::AccountKey(account), false);
        if (!key) return std::nullopt;
        auto exists = key.value().ValueExists(value);
        if (!exists || !exists.value()) return std::nullopt;
        return key.value().ReadString(value).value();
    }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
    // A service name of the test's own, so a run never meets another's entries.
    SecretServiceVault vault_{QStringLiteral("Skarrow test")};
};

TEST_F(KeyringTest, VaultKeepsReadsAndForgetsBytesUnchanged) {
    const std::string password = "p\xe4ss w\x01rd";
    ASSERT_TRUE(vault_.Write("caf\xe9", password));
    auto read = vault_.Read("caf\xe9");
    ASSERT_TRUE(read) << read.status().message();
    EXPECT_EQ(read.value(), password);
    EXPECT_FALSE(vault_.Read("CAF\xc9")) << "entries are kept under their exact name";

    ASSERT_TRUE(vault_.Write("caf\xe9", "second"));
    EXPECT_EQ(vault_.Read("caf\xe9").value(), "second");
    ASSERT_TRUE(vault_.Remove("caf\xe9"));
    EXPECT_FALSE(vault_.Read("caf\xe9"));
    EXPECT_TRUE(vault_.Remove("caf\xe9")) << "forgetting a missing entry is no error";
}

// Who owns the Secret Service's name on the bus now.
std::string SecretServiceOwner() {
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
               QStringLiteral("org.freedesktop.DBus.GetNameOwner"),
               QStringLiteral("string:org.freedesktop.secrets")});
    ask.waitForFinished(5000);
    return ask.exitCode() == 0 ? ask.readAllStandardOutput().toStdString() : std::string();
}

// The label the keyring shows for the items filed under service.
std::vector<std::string> Labels(const std::string& service) {
    GError* error = nullptr;
    SecretService* secrets = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!secrets) return {};
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("server"), const_cast<char*>(service.c_str()));
    GList* items = secret_service_search_sync(
        secrets, nullptr, attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr,
        &error);
    std::vector<std::string> labels;
    for (GList* item = items; item; item = item->next) {
        gchar* label = secret_item_get_label(SECRET_ITEM(item->data));
        labels.emplace_back(label ? label : "");
        g_free(label);
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secrets);
    return labels;
}

TEST_F(KeyringTest, MissingIsToldFromUnansweredAndItemsCarryTheirLabel) {
    auto missing = vault_.Read("Nobody");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.status().message(), texts::kKeyringNotFound);

    ASSERT_TRUE(SaveAccount(store_, {"Work", "pop.test", "me", "s3cret"}, kKey,
                            PasswordPlace::kKeyring, &vault_)
                    .status);
    EXPECT_EQ(Labels("Skarrow test"), std::vector<std::string>{"Skarrow: Work (me@pop.test)"});
    ASSERT_TRUE(vault_.Remove("Work"));
}

TEST_F(KeyringTest, AccountMovesIntoTheKeyringAndBack) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "pop.test", "me", "first"}, kKey));

    // Into the keyring: no enciphered text left in the store.
    AccountSave save = SaveAccount(store_, {"Work", "pop.test", "me", "s3cret"}, kKey,
                                   PasswordPlace::kKeyring, &vault_);
    ASSERT_TRUE(save.status) << save.status.message();
    EXPECT_EQ(save.place, PasswordPlace::kKeyring);
    EXPECT_EQ(save.keyringFailure, "");
    EXPECT_EQ(Stored("Work", L::kPasswordStore), std::optional<std::string>("keyring"));
    EXPECT_EQ(Stored("Work", L::kPassword), std::nullopt);
    EXPECT_EQ(vault_.Read("Work").value(), "s3cret");
    EXPECT_EQ(AccountPasswordPlace(store_, "Work").value(), PasswordPlace::kKeyring);
    EXPECT_EQ(ReadAccountPassword(store_, "Work", kKey, &vault_).value(), "s3cret");
    // Saved again under another letter case: the same key, the same entry.
    save = SaveAccount(store_, {"WORK", "pop.test", "me", "n3w"}, kKey, PasswordPlace::kKeyring,
                       &vault_);
    ASSERT_TRUE(save.status);
    EXPECT_EQ(ReadAccountPassword(store_, "work", kKey, &vault_).value(), "n3w");
    // Without the keyring at hand the reader says so instead of logging on
    // with nothing.
    auto without = ReadAccountPassword(store_, "Work", kKey, nullptr);
    ASSERT_FALSE(without);
    EXPECT_EQ(without.status().message(), texts::kKeyringNotAvailable);

    // And back: enciphered again, and the keyring forgets it.
    save = SaveAccount(store_, {"Work", "pop.test", "me", "back"}, kKey, PasswordPlace::kEnciphered,
                       &vault_);
    ASSERT_TRUE(save.status);
    EXPECT_EQ(save.place, PasswordPlace::kEnciphered);
    EXPECT_EQ(Stored("Work", L::kPasswordStore), std::nullopt);
    EXPECT_EQ(Stored("Work", L::kPassword), std::optional(reg::EncryptString("back", kKey)));
    EXPECT_FALSE(vault_.Read("Work"));
    EXPECT_EQ(ReadAccountPassword(store_, "Work", kKey, &vault_).value(), "back");
}

TEST_F(KeyringTest, NoKeyringKeepsTheEncipheredForm) {
    ASSERT_TRUE(SaveAccount(store_, {"Home", "pop.test", "me", "old"}, kKey));
    auto refused = vault_.Write("Home", "s3cret");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find(texts::kKeyringUnanswered), std::string::npos);

    const AccountSave save = SaveAccount(store_, {"Home", "pop.test", "me", "s3cret"}, kKey,
                                         PasswordPlace::kKeyring, &vault_);
    ASSERT_TRUE(save.status) << save.status.message();
    EXPECT_EQ(save.place, PasswordPlace::kEnciphered);
    EXPECT_NE(save.keyringFailure, "");
    EXPECT_EQ(Stored("Home", L::kPasswordStore), std::nullopt);
    EXPECT_EQ(ReadAccountPassword(store_, "Home", kKey, &vault_).value(), "s3cret");

    // An account whose password was put in a keyring that is gone now.
    auto key = store_.OpenKey(L::AccountKey("Home"), false);
    ASSERT_TRUE(key.value().WriteString(L::kPasswordStore, L::kPasswordStoreKeyring));
    ASSERT_TRUE(key.value().DeleteValue(L::kPassword));
    EXPECT_FALSE(ReadAccountPassword(store_, "Home", kKey, &vault_));
}

// Last: it replaces the session's keyring daemon with one of its own.
// The keyring restarts under a running program: the next use reaches the new
// one instead of failing on the old connection's session.
TEST_F(KeyringTest, ReachesTheKeyringAgainAfterItRestarted) {
    ASSERT_TRUE(vault_.Write("Home", "before"));
    ASSERT_EQ(vault_.Read("Home").value(), "before");
    const std::string owner = SecretServiceOwner();
    ASSERT_FALSE(owner.empty());

    // The same login keyring, opened again by a new daemon that takes over the name.
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
                 {QStringLiteral("--replace"), QStringLiteral("--foreground"),
                  QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    daemon.write("test-keyring");
    daemon.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    while (SecretServiceOwner() == owner || SecretServiceOwner().empty()) {
        ASSERT_LT(waited.elapsed(), 10000) << "the new keyring did not take the name";
        QThread::msleep(100);
    }

    auto read = vault_.Read("Home");
    ASSERT_TRUE(read) << read.status().message();
    EXPECT_EQ(read.value(), "before");
    ASSERT_TRUE(vault_.Write("Home", "after"));
    EXPECT_EQ(vault_.Read("Home").value(), "after");
    ASSERT_TRUE(vault_.Remove("Home"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

}  // namespace
}  // namespace skarrow

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
