// The account a check gets from the store: an OAuth2 account gets a live
// access token in place of a password, or the check is abandoned with the
// sign-in's reason after the window was told.

#include <gtest/gtest.h>

#include <stdexcept>

#include "settings/AccountCommands.h"
#include "settings/StoredAccounts.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

const std::string kKey = "1A2B3C4D";

class ScriptedTokens : public AccessTokenSource {
public:
    AccessTokenAnswer answer;
    std::vector<std::string> asked;
    AccessTokenAnswer AccessToken(const std::string& host, const std::string& user) override {
        asked.push_back(user + "@" + host);
        return answer;
    }
    void Refused(const std::string& host, const std::string& user) override {
        refused.push_back(user + "@" + host);
    }
    std::vector<std::string> refused;
};

class StoredAccountsTest : public ::testing::Test {
protected:
    void SaveWith(LogonMethod logon, const std::string& password) {
        Account account{"Mail", "pop.example.org", "me", password};
        account.logon = logon;
        ASSERT_TRUE(SaveAccount(store_, account, kKey));
    }

    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
    ScriptedTokens tokens_;
    std::vector<std::string> told_;
    StoredAccounts accounts_{store_, [] { return std::optional<std::string>("Mail"); },
                             [] { return kKey; }};

    void SetUp() override {
        accounts_.SetTokens(&tokens_);
        accounts_.SetSignInNeeded(
            [this](const Account& a, const std::string& why) { told_.push_back(a.name + ": " + why); });
    }
};

TEST_F(StoredAccountsTest, TokenMethodsGetALiveTokenOthersTheirPassword) {
    tokens_.answer.token = "live-token";
    for (LogonMethod logon : {LogonMethod::kXoauth2, LogonMethod::kOauthBearer}) {
        SaveWith(logon, "");
        EXPECT_EQ(accounts_.ChosenAccount()->password, "live-token");
    }
    EXPECT_EQ(tokens_.asked, (std::vector<std::string>{"me@pop.example.org", "me@pop.example.org"}));
    for (LogonMethod logon : {LogonMethod::kAuto, LogonMethod::kScramSha256}) {
        SaveWith(logon, "pw");
        EXPECT_EQ(accounts_.ChosenAccount()->password, "pw");
    }
    EXPECT_EQ(tokens_.asked.size(), 2u);
    EXPECT_TRUE(told_.empty());
    // A refused password is no token to forget; a refused token is.
    accounts_.LogonRefused(*accounts_.ChosenAccount());
    EXPECT_TRUE(tokens_.refused.empty());
    SaveWith(LogonMethod::kXoauth2, "");
    accounts_.LogonRefused(*accounts_.ChosenAccount());
    EXPECT_EQ(tokens_.refused, std::vector<std::string>{"me@pop.example.org"});
}

TEST_F(StoredAccountsTest, ARefusedSignInTellsTheWindowAndAbandonsTheCheck) {
    SaveWith(LogonMethod::kXoauth2, "");
    tokens_.answer.status = Status::Error("sign in again");
    tokens_.answer.signInNeeded = true;
    EXPECT_THROW(accounts_.ChosenAccount(), std::runtime_error);
    EXPECT_EQ(told_, std::vector<std::string>{"Mail: sign in again"});

    // A provider that did not answer is no reason to sign in again.
    tokens_.answer.signInNeeded = false;
    tokens_.answer.status = Status::Error("no answer");
    EXPECT_THROW(accounts_.ChosenAccount(), std::runtime_error);
    EXPECT_EQ(told_.size(), 1u);
}

}  // namespace
}  // namespace skarrow
