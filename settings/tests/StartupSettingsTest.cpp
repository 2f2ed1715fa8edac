/*
 * Checks LoadStartupSettings, which reads the work folder, the account rows and the ticked row
 * from a settings store. It writes WorkDir under the options key and writes Preview only on a
 * first start. Later starts keep the stored WorkDir and write it again only when it has gone. If
 * the accounts key already exists, Options is recreated without Preview. A store failure stops the
 * remaining steps and leaves whatever was not reached empty. The last test checks how
 * NewInstallWorkDir picks its data folder from the environment, and that MakePrivateFolder makes
 * owner-only folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include <functional>

#include "settings/StartupSettings.h"
#include "settings/StoreLayout.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace L = layout;

class StartupSettingsTest : public ::testing::Test {
protected:
    // Opens the options key, creating it when missing, so tests can read and change its raw
    // values.
    StoreKey Options() { return store_.OpenKey(L::kOptionsKey, true).value(); }
    void AddAccount(const std::string& name, const std::string& user, const std::string& host) {
        auto key = store_.OpenKey(L::AccountKey(name), true);
        ASSERT_TRUE(key.value().WriteString(L::kUser, user));
        ASSERT_TRUE(key.value().WriteString(L::kHost, host));
    }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
};

TEST_F(StartupSettingsTest, FirstStartWritesPreviewAndWorkDir) {
    StartupSettings s = LoadStartupSettings(store_, "/home/me/mail");
    ASSERT_TRUE(s.status) << s.status.message();
    EXPECT_EQ(s.workDir, "/home/me/mail");
    EXPECT_TRUE(s.accounts.empty());
    EXPECT_FALSE(s.tickedRow);
    // A first start with no accounts does not create the accounts key.
    EXPECT_FALSE(store_.KeyExists(L::kAccountsKey).value());

    StoreKey options = Options();
    EXPECT_EQ(options.ReadString(L::kPreview).value(), "1");
    EXPECT_EQ(options.ReadString(L::kWorkDir).value(), "/home/me/mail");
    // None of these is written on a first start; each stays absent until set elsewhere.
    for (auto name : {L::kSelAccount, L::kUseFilter, L::kLearn, L::kNoConfirmation, L::kLines}) {
        EXPECT_FALSE(options.ValueExists(name).value()) << name;
    }
}

TEST_F(StartupSettingsTest, LaterStartsKeepWorkDirAndNeverWritePreviewAgain) {
    // This first start stores "/first" as WorkDir; Preview is then deleted to show that the second
    // start does not put it back.
    LoadStartupSettings(store_, "/first");
    ASSERT_TRUE(Options().DeleteValue(L::kPreview));

    StartupSettings second = LoadStartupSettings(store_, "/second");
    ASSERT_TRUE(second.status);
    EXPECT_EQ(second.workDir, "/first");
    EXPECT_FALSE(Options().ValueExists(L::kPreview).value());

    // WorkDir deleted by hand: the next start writes the then current folder.
    ASSERT_TRUE(Options().DeleteValue(L::kWorkDir));
    StartupSettings third = LoadStartupSettings(store_, "/third");
    EXPECT_EQ(third.workDir, "/third");
    EXPECT_EQ(Options().ReadString(L::kWorkDir).value(), "/third");
    EXPECT_FALSE(Options().ValueExists(L::kPreview).value());
}

TEST_F(StartupSettingsTest, OptionsMissingUnderAnExistingProgramKeyIsRecreatedWithoutPreview) {
    // Here the accounts key exists but no options key does; Options is created, yet Preview is not
    // written.
    ASSERT_TRUE(store_.OpenKey(L::kAccountsKey, true));
    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    ASSERT_TRUE(s.status);
    EXPECT_TRUE(store_.KeyExists(L::kOptionsKey).value());
    EXPECT_FALSE(Options().ValueExists(L::kPreview).value());
    EXPECT_EQ(s.workDir, "/cwd");
}

TEST_F(StartupSettingsTest, AccountsListInStoreOrderWithUserAndHost) {
    AddAccount("Work", "me", "pop.work.test");
    AddAccount("mail", "you", "pop.mail.test");
    ASSERT_TRUE(store_.OpenKey(L::AccountKey("bare"), true));  // no User or Host

    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    ASSERT_TRUE(s.status);
    // The expected order "bare", "mail", "Work" is case-insensitive, since byte order would put
    // "Work" first; the account with no User or Host gives empty strings instead of a failure.
    ASSERT_EQ(s.accounts.size(), 3u);
    EXPECT_EQ(s.accounts[0].name, "bare");
    EXPECT_EQ(s.accounts[0].user, "");
    EXPECT_EQ(s.accounts[0].host, "");
    EXPECT_EQ(s.accounts[1].name, "mail");
    EXPECT_EQ(s.accounts[1].user, "you");
    EXPECT_EQ(s.accounts[1].host, "pop.mail.test");
    EXPECT_EQ(s.accounts[2].name, "Work");
    EXPECT_EQ(s.accounts[2].host, "pop.work.test");
}

TEST_F(StartupSettingsTest, SelAccountTicksARowOnlyWhenItNamesOne) {
    AddAccount("a", "u", "h");
    AddAccount("b", "u", "h");
    AddAccount("c", "u", "h");
    struct Case {
        const char* what;
        std::function<void(StoreKey&)> set;
        std::optional<int> ticked;
        bool ok;
    };
    // SelAccount ticks a row only as an integer from 0 to one less than the row count; 5 and -1
    // leave no tick and no error, while a string ticks nothing and fails the status.
    const Case cases[] = {
        {"absent", [](StoreKey& o) { o.DeleteValue(L::kSelAccount); }, std::nullopt, true},
        {"first", [](StoreKey& o) { o.WriteInteger(L::kSelAccount, 0); }, 0, true},
        {"third", [](StoreKey& o) { o.WriteInteger(L::kSelAccount, 2); }, 2, true},
        {"past the end", [](StoreKey& o) { o.WriteInteger(L::kSelAccount, 5); }, std::nullopt,
         true},
        {"negative", [](StoreKey& o) { o.WriteInteger(L::kSelAccount, -1); }, std::nullopt, true},
        {"a string", [](StoreKey& o) { o.WriteString(L::kSelAccount, "1"); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreKey options = Options();
        // Every case changes the same options key, starting with the value absent, and then loads
        // afresh.
        c.set(options);
        StartupSettings s = LoadStartupSettings(store_, "/cwd");
        EXPECT_EQ(s.tickedRow, c.ticked);
        EXPECT_EQ(bool(s.status), c.ok);
        // A bad SelAccount, unlike a bad WorkDir, still leaves all three rows loaded.
        EXPECT_EQ(s.accounts.size(), 3u) << "the rows are there whatever SelAccount holds";
    }
}

TEST_F(StartupSettingsTest, AStoreFailureEndsTheRemainingSteps) {
    // WorkDir of the wrong type: the work directory stays empty, no accounts.
    AddAccount("a", "u", "h");
    // An integer where WorkDir's string belongs fails the load before accounts are read, so the
    // one stored account does not appear.
    ASSERT_TRUE(Options().WriteInteger(L::kWorkDir, 3));
    StartupSettings s = LoadStartupSettings(store_, "/cwd");
    EXPECT_FALSE(s.status);
    EXPECT_EQ(s.workDir, "");
    EXPECT_TRUE(s.accounts.empty());

    // A file that is no database: nothing at all.
    std::string junk = dir_ / "junk.sqlite";
    // 4096 bytes of 'j' are no database; opening the file must fail without writing to it, which
    // the byte comparison below checks.
    test::WriteBytes(junk, std::string(4096, 'j'));
    SettingsStore broken(junk);
    StartupSettings none = LoadStartupSettings(broken, "/cwd");
    EXPECT_FALSE(none.status);
    EXPECT_EQ(none.workDir, "");
    EXPECT_EQ(test::ReadBytes(junk), std::string(4096, 'j'));
}

// The data folder of a new installation: XDG_DATA_HOME when it is an absolute
// path (the XDG rule), else ~/.local/share; made owner-only, folder by folder.
TEST(NewInstallWorkDirTest, FollowsXdgDataHomeAndIsMadePrivate) {
    struct Case {
        const char* dataHome;  // nullptr: unset
        const char* expected;
    };
    // A relative, empty or unset XDG_DATA_HOME all fall back to .local/share under HOME.
    const Case cases[] = {{"/srv/data", "/srv/data/Quorvane/Skarrow"},
                          {"relative/data", "/home/ann/.local/share/Quorvane/Skarrow"},
                          {"", "/home/ann/.local/share/Quorvane/Skarrow"},
                          {nullptr, "/home/ann/.local/share/Quorvane/Skarrow"}};
    // Both variables are copied into strings before any setenv, because setenv may invalidate the
    // pointers getenv returned; afterwards the pointers only tell whether each variable was set.
    const char* oldHome = std::getenv("HOME");
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const std::string savedData = oldData ? oldData : "";
    ::setenv("HOME", "/home/ann", 1);
    for (const Case& c : cases) {
        if (c.dataHome)
            ::setenv("XDG_DATA_HOME", c.dataHome, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(NewInstallWorkDir(), c.expected) << (c.dataHome ? c.dataHome : "unset");
    }
    // Restores both variables, unsetting any that were unset at the start, so later tests see the
    // environment as it was.
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
    oldData ? ::setenv("XDG_DATA_HOME", savedData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");

    test::TempDir dir;
    const std::string folder = dir / "data/Quorvane/Skarrow";
    // Creates the missing folders one level at a time; each of the three levels must end with mode
    // 0700.
    ASSERT_TRUE(MakePrivateFolder(folder));
    for (const std::string& made : {dir / "data", dir / "data/Quorvane", folder}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // An existing folder counts as success; a path under a plain file counts as failure.
    EXPECT_TRUE(MakePrivateFolder(folder));  // there already
    test::WriteBytes(dir / "file", "x");
    EXPECT_FALSE(MakePrivateFolder(dir / "file/below"));
}

}  // namespace
}  // namespace skarrow
