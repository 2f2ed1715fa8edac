// The sign-in service between the store and the provider: what it keeps,
// when it renews, and when only a new sign-in helps.

#include <gtest/gtest.h>

#include "OAuthTestProvider.h"
#include "TestBrowser.h"
#include "oauth/TokenService.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

using testsupport::OAuthTestProvider;
const std::string kHost = "pop.example.org";
const std::string kUser = "me@example.org";

class TokenServiceTest : public ::testing::Test {
protected:
    OAuthProvider Provider() const {
        OAuthProvider provider;
        provider.authorizeUrl = server_.AuthorizeUrl();
        provider.tokenUrl = server_.TokenUrl();
        provider.scope = "pop3";
        provider.clientId = server_.ClientId();
        return provider;
    }

    Result<std::string> SignIn(TokenService& service) {
        SignInOptions options;
        options.openUrl = [this](const std::string& url) { browser_.Open(url); };
        options.timeoutSeconds = 20;
        // No vault is given, so the refresh token is kept enciphered in the store.
        return service.SignIn(kHost, kUser, Provider(), options, PasswordPlace::kEnciphered);
    }

    // Counts only the refresh_token grants the server has seen.
    std::size_t Refreshes() const {
        std::size_t n = 0;
        for (const std::string& grant : server_.Grants()) n += grant == "refresh_token";
        return n;
    }

    OAuthTestProvider server_{kUser};
    testsupport::TestBrowser browser_;
    test::TempDir dir_;
    SettingsStore store_{dir_ / "settings.sqlite"};
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
    // The clock returns now_, so tests move time by changing now_. The fixed volume key lets a
    // second service read the same records.
    TokenService service_{store_, [] { return std::string("1A2B3C4D"); }, nullptr, 10,
                          [this] { return now_; }};
};

TEST_F(TokenServiceTest, KeepsTheSignInAndRenewsARunOutTokenWithoutAsking) {
    auto who = SignIn(service_);
    ASSERT_TRUE(who) << who.status().message();
    EXPECT_EQ(who.value(), kUser);
    EXPECT_EQ(service_.SignedInAs(kHost, kUser), kUser);

    const AccessTokenAnswer first = service_.AccessToken(kHost, kUser);
    ASSERT_TRUE(first.status) << first.status.message();
    // Answered from the cache filled by SignIn.
    EXPECT_EQ(Refreshes(), 0u);  // the token of the sign-in itself
    EXPECT_EQ(service_.AccessToken(kHost, kUser).token, first.token);

    // The sign-in's expiry came from the real clock at about now plus 3600 s, and now_ plus one
    // hour plus the 60 s margin passes it.
    now_ += std::chrono::hours(1);  // the provider said 3600 s
    const AccessTokenAnswer renewed = service_.AccessToken(kHost, kUser);
    ASSERT_TRUE(renewed.status) << renewed.status.message();
    EXPECT_NE(renewed.token, first.token);
    EXPECT_EQ(Refreshes(), 1u);

    // A token the server refused is not handed out again.
    service_.Refused(kHost, kUser);
    // Time has not moved, yet Refused cleared the cache, so this renews.
    const AccessTokenAnswer afterRefusal = service_.AccessToken(kHost, kUser);
    ASSERT_TRUE(afterRefusal.status);
    EXPECT_NE(afterRefusal.token, renewed.token);
    EXPECT_EQ(Refreshes(), 2u);

    // Another process (a new service) has only the store: it renews once.
    TokenService other(store_, [] { return std::string("1A2B3C4D"); }, nullptr, 10);
    // The new service starts with an empty cache and the default real clock.
    EXPECT_TRUE(other.AccessToken(kHost, kUser).status);
    EXPECT_EQ(Refreshes(), 3u);
}

TEST_F(TokenServiceTest, ARotatedRefreshTokenIsKeptForTheNextRenewal) {
    server_.SetRotateRefreshTokens(true);
    ASSERT_TRUE(SignIn(service_));
    for (int i = 0; i < 3; ++i) {
        // Each two-hour step passes the expiry, so every pass renews using the refresh token the
        // previous pass saved.
        now_ += std::chrono::hours(2);
        const AccessTokenAnswer answer = service_.AccessToken(kHost, kUser);
        ASSERT_TRUE(answer.status) << i << ": " << answer.status.message();
    }
    EXPECT_EQ(Refreshes(), 3u);
    // No refusals shows each rotated token was saved before it was needed.
    EXPECT_TRUE(server_.Refusals().empty());
}

TEST_F(TokenServiceTest, OnlyANewSignInHelpsWithoutOneOrAfterARefusal) {
    // Nothing is stored yet for this account.
    const AccessTokenAnswer none = service_.AccessToken(kHost, kUser);
    EXPECT_FALSE(none.status);
    EXPECT_TRUE(none.signInNeeded);
    EXPECT_NE(none.status.message().find(kUser + " at " + kHost), std::string::npos);

    ASSERT_TRUE(SignIn(service_));
    server_.RevokeRefreshTokens();
    // Moves past the expiry so the cache does not answer and a refresh is attempted.
    now_ += std::chrono::hours(2);
    const AccessTokenAnswer revoked = service_.AccessToken(kHost, kUser);
    EXPECT_FALSE(revoked.status);
    EXPECT_TRUE(revoked.signInNeeded);
    EXPECT_NE(revoked.status.message().find("sign in again"), std::string::npos);

    // A provider that does not answer is no reason to sign in again.
    TokenService offline(store_, [] { return std::string("1A2B3C4D"); }, nullptr, 10);
    auto record = ReadSignIn(store_, kHost, kUser, "1A2B3C4D", nullptr).value().value();
    // Points the kept token address at port 1 on this machine, where the test expects no answer.
    record.tokenUrl = "http://127.0.0.1:1/token";
    ASSERT_TRUE(SaveSignIn(store_, kHost, kUser, record, "1A2B3C4D", PasswordPlace::kEnciphered,
                           nullptr));
    // A fresh service with an empty cache must go to the provider, and failing to reach it does
    // not call for a new sign-in.
    const AccessTokenAnswer unreachable = offline.AccessToken(kHost, kUser);
    EXPECT_FALSE(unreachable.status);
    EXPECT_FALSE(unreachable.signInNeeded);
}

}  // namespace
}  // namespace skarrow
