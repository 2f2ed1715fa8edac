// The sign-in against the suite's provider, the test playing the browser.

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

#include "OAuthTestProvider.h"
#include "TestBrowser.h"
#include "oauth/OAuthTexts.h"
#include "oauth/SignInFlow.h"
#include "oauth/TokenRefresh.h"
#include "testsupport/FreePort.h"

namespace skarrow {
namespace {

using testsupport::OAuthTestProvider;

// Points the addresses at the test server; every other field keeps OAuthProvider's defaults.
OAuthProvider ProviderOf(const OAuthTestProvider& server) {
    OAuthProvider provider;
    provider.authorizeUrl = server.AuthorizeUrl();
    provider.tokenUrl = server.TokenUrl();
    provider.scope = "pop3";
    provider.clientId = server.ClientId();
    return provider;
}

// A 20-second limit makes a stuck flow fail the test instead of waiting the default 300 seconds.
Result<OAuthTokens> SignInWith(const OAuthProvider& provider, testsupport::TestBrowser& browser) {
    SignInOptions options;
    options.openUrl = [&browser](const std::string& url) { browser.Open(url); };
    options.loginHint = "user@example.org";
    options.timeoutSeconds = 20;
    return SignIn(provider, options);
}

// FullyDecoded returns redirect_uri as a plain address that QUrl can parse again.
std::string Parameter(const std::string& url, const char* name) {
    return QUrlQuery(QUrl(QString::fromStdString(url)))
        .queryItemValue(QLatin1String(name), QUrl::FullyDecoded)
        .toStdString();
}

// A browser that changes one parameter of the provider's redirect before it
// follows it, as a forged answer would.
std::function<std::string(const std::string&)> Replacing(const char* name, const char* value) {
    // Removes every item with that name and adds one carrying the forged value; name and value
    // point at string literals, which outlive the lambda.
    return [name, value](const std::string& location) {
        QUrl url(QString::fromStdString(location));
        QUrlQuery query(url);
        query.removeQueryItem(QLatin1String(name));
        query.addQueryItem(QLatin1String(name), QLatin1String(value));
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded).toStdString();
    };
}

TEST(SignIn, ExchangesTheCodeWithPkceOverTheLoopbackRedirect) {
    OAuthTestProvider server("user@example.org");
    testsupport::TestBrowser browser;
    auto tokens = SignInWith(ProviderOf(server), browser);
    // On failure, also prints the first refusal the server recorded, if any.
    ASSERT_TRUE(tokens) << tokens.status().message() << "\nrefused: "
                        << (server.Refusals().empty() ? "" : server.Refusals().front());

    // Both are read from the address handed to the browser, which shows what the authorize-stage
    // hook added.
    EXPECT_EQ(Parameter(browser.opened, "code_challenge_method"), "S256");
    EXPECT_EQ(Parameter(browser.opened, "login_hint"), "user@example.org");
    // The redirect must name the loopback address by number, on a port the system chose.
    const QUrl redirect(QString::fromStdString(Parameter(browser.opened, "redirect_uri")));
    EXPECT_EQ(redirect.scheme(), "http");
    EXPECT_EQ(redirect.host(), "127.0.0.1");
    EXPECT_GT(redirect.port(), 0);
    // The provider exchanged the code only with the verifier of the
    // challenge and the same redirect address, and the code (which holds "/"
    // and "+") arrived as it was issued.
    EXPECT_EQ(server.Grants(), std::vector<std::string>{"authorization_code"});
    EXPECT_TRUE(server.Refusals().empty());
    EXPECT_FALSE(tokens.value().accessToken.empty());
    EXPECT_FALSE(tokens.value().refreshToken.empty());
    EXPECT_EQ(tokens.value().signedInAs, "user@example.org");
    EXPECT_GT(tokens.value().expiresAt, std::chrono::system_clock::now());
}

TEST(SignIn, AnAnswerWithAnotherStateIsNeverExchanged) {
    OAuthTestProvider server("user@example.org");
    testsupport::TestBrowser forged(Replacing("state", "not-the-sent-state"));
    auto tokens = SignInWith(ProviderOf(server), forged);
    ASSERT_FALSE(tokens);
    EXPECT_FALSE(forged.followed.empty());
    EXPECT_EQ(tokens.status().message(), oauthtexts::kOtherState);
    EXPECT_TRUE(server.Grants().empty());
    EXPECT_TRUE(server.Refusals().empty());  // no token request at all
}

TEST(SignIn, ARefusedCodeEndsTheSignInWithTheProvidersReason) {
    OAuthTestProvider server("user@example.org");
    // The right state with a code the provider never issued.
    testsupport::TestBrowser browser(Replacing("code", "forged"));
    auto tokens = SignInWith(ProviderOf(server), browser);
    ASSERT_FALSE(tokens);
    // The provider's reason travels from its JSON error body through TokenAnswerError into the
    // status text.
    EXPECT_NE(tokens.status().message().find("unknown or used code"), std::string::npos)
        << tokens.status().message();
}

TEST(SignIn, RefusesAProviderWithoutClientIdBeforeOpeningTheBrowser) {
    OAuthTestProvider server("user@example.org");
    OAuthProvider provider = ProviderOf(server);
    provider.clientId.clear();
    testsupport::TestBrowser browser;
    auto tokens = SignInWith(provider, browser);
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.status().message(), oauthtexts::kNoClientId);
    // Validation fails before openUrl is called, so nothing is opened.
    EXPECT_TRUE(browser.opened.empty());
}

TEST(TokenRefresh, RenewsThenTellsARevokedTokenFromAnAbsentProvider) {
    OAuthTestProvider server("user@example.org");
    // Rotation is switched on so that the old refresh token is withdrawn after its first use.
    server.SetRotateRefreshTokens(true);
    testsupport::TestBrowser browser;
    auto signedIn = SignInWith(ProviderOf(server), browser);
    ASSERT_TRUE(signedIn) << signedIn.status().message();

    const RefreshOutcome renewed =
        RefreshAccessToken(ProviderOf(server), signedIn.value().refreshToken, 10);
    ASSERT_TRUE(renewed.status) << renewed.status.message();
    EXPECT_NE(renewed.tokens.accessToken, signedIn.value().accessToken);
    // A rotating provider withdrew the old refresh token and sent a new one.
    EXPECT_FALSE(renewed.tokens.refreshToken.empty());
    EXPECT_NE(renewed.tokens.refreshToken, signedIn.value().refreshToken);
    // Reusing the withdrawn token must come back as a refusal, not as an outage.
    const RefreshOutcome reused =
        RefreshAccessToken(ProviderOf(server), signedIn.value().refreshToken, 10);
    EXPECT_FALSE(reused.status);
    EXPECT_TRUE(reused.refused);

    server.RevokeRefreshTokens();
    const RefreshOutcome revoked =
        RefreshAccessToken(ProviderOf(server), renewed.tokens.refreshToken, 10);
    EXPECT_FALSE(revoked.status);
    EXPECT_TRUE(revoked.refused);
    EXPECT_NE(revoked.status.message().find("invalid_grant"), std::string::npos);

    OAuthProvider absent = ProviderOf(server);
    // A free port has no listener, so no HTTP status comes back and refused stays false.
    absent.tokenUrl = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/token";
    const RefreshOutcome unreachable = RefreshAccessToken(absent, renewed.tokens.refreshToken, 10);
    EXPECT_FALSE(unreachable.status);
    EXPECT_FALSE(unreachable.refused);
}

}  // namespace
}  // namespace skarrow
