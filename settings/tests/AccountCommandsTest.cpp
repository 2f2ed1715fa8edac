#include <gtest/gtest.h>

#include "register/client/RegisterClient.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsTexts.h"
#include "settings/StartupSettings.h"
#include "settings/StoreLayout.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace L = layout;
const std::string kKey = "1A2B3C4D";

class AccountCommandsTest : public ::testing::Test {
protected:
    std::vector<std::string> AccountNames() {
        auto accounts = store_.OpenKey(L::kAccountsKey, false);
        if (!accounts) return {};
        return accounts.value().SubkeyNames().value();
    }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
};

TEST_F(AccountCommandsTest, SaveStoresHostUserAndTheEncipheredPassword) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "pop.work.test", "me", "s3cret"}, kKey));
    auto key = store_.OpenKey(L::AccountKey("Work"), false);
    ASSERT_TRUE(key);
    EXPECT_EQ(key.value().ReadString(L::kHost).value(), "pop.work.test");
    EXPECT_EQ(key.value().ReadString(L::kUser).value(), "me");
    const std::string stored = key.value().ReadString(L::kPassword).value();
    EXPECT_EQ(stored, reg::EncryptString("s3cret", kKey));
    EXPECT_NE(stored, "s3cret");

    auto plain = ReadAccountPassword(store_, "Work", kKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.value(), "s3cret");
    EXPECT_NE(ReadAccountPassword(store_, "Work", "FFFFFFFF").value(), "s3cret");
}

TEST_F(AccountCommandsTest, SavingANameInAnotherCaseReplacesTheAccountAndKeepsItsKeyName) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "old.test", "old", "pw1"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"WORK", "new.test", "new", "pw2"}, kKey));
    EXPECT_EQ(AccountNames(), std::vector<std::string>{"Work"});
    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    ASSERT_EQ(s.accounts.size(), 1u);
    EXPECT_EQ(s.accounts[0].name, "Work");
    EXPECT_EQ(s.accounts[0].host, "new.test");
    EXPECT_EQ(s.accounts[0].user, "new");
    EXPECT_EQ(ReadAccountPassword(store_, "work", kKey).value(), "pw2");
}

TEST_F(AccountCommandsTest, AccountsThatCannotBeStoredWhole) {
    struct Case {
        Account account;
        std::string_view refusal;
    };
    const Case cases[] = {
        {{"", "h", "u", "p"}, texts::kAccountNameEmpty},
        {{"home\\work", "h", "u", "p"}, texts::kAccountNameBackslash},
        {{"\\", "h", "u", "p"}, texts::kAccountNameBackslash},
        {{"long", "h", "u", std::string(184, 'p')}, texts::kPasswordTooLong},
        {{"longer", "h", "u", std::string(300, 'p')}, texts::kPasswordTooLong},
        {{"limit", "h", "u", std::string(183, 'p')}, ""},
        {{"blank ", "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.name);
        EXPECT_EQ(ValidateAccount(c.account), c.refusal);
        Status saved = SaveAccount(store_, c.account, kKey);
        EXPECT_EQ(saved.ok(), c.refusal.empty());
        if (!c.refusal.empty()) {
            EXPECT_EQ(saved.message(), c.refusal);
        }
    }
    // Only the accepted ones reached the store, and the longest password
    // still deciphers to itself.
    EXPECT_EQ(AccountNames(), (std::vector<std::string>{"blank ", "limit"}));
    EXPECT_EQ(ReadAccountPassword(store_, "limit", kKey).value(), std::string(183, 'p'));
}

TEST_F(AccountCommandsTest, DeleteRemovesOnlyThatAccount) {
    ASSERT_TRUE(SaveAccount(store_, {"a", "h", "u", "p"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"b", "h", "u", "p"}, kKey));
    ASSERT_TRUE(DeleteAccount(store_, "A"));
    EXPECT_EQ(AccountNames(), std::vector<std::string>{"b"});
    EXPECT_FALSE(store_.KeyExists(L::AccountKey("a")).value());
    EXPECT_FALSE(DeleteAccount(store_, "a"));
    EXPECT_FALSE(DeleteAccount(store_, "")) << "must not take Accounts with it";
    EXPECT_TRUE(store_.KeyExists(L::kAccountsKey).value());
}

TEST_F(AccountCommandsTest, PickStoresThePositionThatStartUpTicks) {
    ASSERT_TRUE(SaveAccount(store_, {"Work", "h", "u", "p"}, kKey));
    ASSERT_TRUE(SaveAccount(store_, {"mail", "h", "u", "p"}, kKey));
    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    ASSERT_EQ(s.accounts.size(), 2u);
    ASSERT_EQ(s.accounts[1].name, "Work");

    ASSERT_TRUE(PickAccount(store_, 1));
    EXPECT_EQ(store_.OpenKey(L::kOptionsKey, false).value().ReadInteger(L::kSelAccount).value(), 1);
    EXPECT_EQ(LoadStartupSettings(store_, "/cwd").tickedRow, 1);

    // Adding 'a' moves the tick with the stored position, onto 'mail'.
    ASSERT_TRUE(SaveAccount(store_, {"a", "h", "u", "p"}, kKey));
    StartupSettings after = LoadStartupSettings(store_, "/cwd");
    ASSERT_EQ(after.tickedRow, 1);
    EXPECT_EQ(after.accounts[1].name, "mail");
}

TEST_F(AccountCommandsTest, ReadingAPasswordBack) {
    auto key = store_.OpenKey(L::AccountKey("nopw"), true);
    ASSERT_TRUE(key);
    auto empty = ReadAccountPassword(store_, "nopw", kKey);
    ASSERT_TRUE(empty) << "a missing Password reads as empty";
    EXPECT_EQ(empty.value(), "");

    ASSERT_TRUE(key.value().WriteInteger(L::kPassword, 1));
    EXPECT_FALSE(ReadAccountPassword(store_, "nopw", kKey));
    EXPECT_FALSE(ReadAccountPassword(store_, "ghost", kKey));

    // A stored text longer than the cipher takes is cut to 255 before it is
    // deciphered, as is the key.
    const std::string stored = reg::EncryptString("pw", kKey);
    ASSERT_TRUE(key.value().WriteString(L::kPassword, stored));
    EXPECT_EQ(ReadAccountPassword(store_, "nopw", kKey + std::string(300, 'k')).value(),
              reg::DecryptString(stored, (kKey + std::string(300, 'k')).substr(0, 255)));
}

}  // namespace
}  // namespace skarrow
