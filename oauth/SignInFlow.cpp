/*
 * Runs one interactive authorization-code sign-in and turns Qt's signal-driven flow into a
 * blocking call. SignIn configures a QOAuth2AuthorizationCodeFlow and opens a loopback listener.
 * It adds the PKCE and extra parameters through the flow's parameter hook, then connects every way
 * the flow can end to one local QEventLoop. The first failure recorded wins unless the grant has
 * already happened, and a single-shot timer bounds the whole wait. After the loop, the tokens are
 * read off the flow, and the sign-in is refused if no refresh token came back.
 */
#include "SignInFlow.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>

#include "OAuthTexts.h"
#include "Pkce.h"
#include "TokenAnswer.h"

namespace skarrow {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

Result<OAuthTokens> SignIn(const OAuthProvider& provider, const SignInOptions& options) {
    // Checked before any network object exists, so an unusable provider never reaches the browser.
    if (std::string refusal = ValidateProvider(provider); !refusal.empty())
        return Status::Error(std::move(refusal));

    QNetworkAccessManager network;
    QOAuth2AuthorizationCodeFlow flow(&network);
    flow.setAuthorizationUrl(QUrl(Q(provider.authorizeUrl)));
    flow.setAccessTokenUrl(QUrl(Q(provider.tokenUrl)));
    flow.setClientIdentifier(Q(provider.clientId));
    // The shared key is set only when a secret is configured; otherwise the flow acts as a public
    // client, with PKCE as its only proof.
    if (!provider.clientSecret.empty()) flow.setClientIdentifierSharedKey(Q(provider.clientSecret));
    flow.setScope(Q(provider.scope));
    const QString state = Q(NewSignInState());
    flow.setState(state);

    // Only this machine may answer: the listener is bound to 127.0.0.1, and
    // the redirect address names it by number, as RFC 8252 asks.
    QOAuthHttpServerReplyHandler loopback(QHostAddress(QHostAddress::LocalHost), 0);
    // Port 0 lets the system pick a free port. If binding fails, no redirect could ever arrive, so
    // the sign-in gives up before the browser opens.
    if (!loopback.isListening()) return Status::Error(std::string(oauthtexts::kNoLoopback));
    loopback.setCallbackText(Q(std::string(oauthtexts::kCallbackPage)));
    // The reply handler supplies redirect_uri for both requests and receives the provider's
    // callback.
    flow.setReplyHandler(&loopback);

    const std::string verifier = NewCodeVerifier();
    const QString challenge = Q(CodeChallenge(verifier));
    // The hook captures locals by reference. It is called only from grant() and the event loop
    // below, while those locals still exist.
    flow.setModifyParametersFunction(
        [&](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), challenge);
                parameters->insert(QStringLiteral("code_challenge_method"),
                                   QStringLiteral("S256"));
                if (!options.loginHint.empty())
                    parameters->insert(QStringLiteral("login_hint"), Q(options.loginHint));
                // QMultiMap::insert adds an entry rather than replacing one, so an extra that
                // reuses a standard name is sent twice.
                for (const auto& [name, value] : provider.authorizeExtras)
                    parameters->insert(Q(name), Q(value));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                parameters->insert(QStringLiteral("code_verifier"), Q(verifier));
                // The reply handler hands the code on still percent-encoded
                // where the provider encoded it (Google's codes hold "/").
                const QString code = parameters->value(QStringLiteral("code")).toString();
                // For example, a code arriving as "4%2F0Ab" is sent to the token address as
                // "4/0Ab".
                parameters->replace(QStringLiteral("code"),
                                    QUrl::fromPercentEncoding(code.toUtf8()));
            }
        });

    QEventLoop loop;
    std::optional<Status> failure;
    bool granted = false;
    // Once a failure or the grant is recorded, later errors are ignored, so the first reason is
    // the one reported. It always quits the loop.
    auto fail = [&](std::string text) {
        if (!failure && !granted) failure = Status::Error(std::move(text));
        loop.quit();
    };
    // Without openUrl nobody sees the address, and only the timer ends the wait.
    QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &loop, [&](const QUrl& url) {
        if (options.openUrl) options.openUrl(url.toString(QUrl::FullyEncoded).toStdString());
    });
    // Qt checks the state itself and then stays silent; this ends the wait.
    QObject::connect(&flow, &QAbstractOAuth2::authorizationCallbackReceived, &loop,
                     [&](const QVariantMap& data) {
                         // Only a mismatched state is reported here; this handler ends the wait
                         // before the timer does.
                         if (data.contains(QStringLiteral("error"))) return;  // error() says it
                         if (data.value(QStringLiteral("state")).toString() != state)
                             fail(std::string(oauthtexts::kOtherState));
                     });
    QObject::connect(&flow, &QAbstractOAuth2::error, &loop,
                     [&](const QString& error, const QString& description, const QUrl&) {
                         // The human-readable description is preferred, with the bare error code
                         // as the fallback.
                         const QString why = description.isEmpty() ? error : description;
                         fail(std::string(oauthtexts::kDenied) + why.toStdString());
                     });
    // A refused token request ends in a warning of Qt's only; the reply says why.
    QObject::connect(&network, &QNetworkAccessManager::finished, &loop, [&](QNetworkReply* reply) {
        // Only failed replies from the token address are handled; the flow's other traffic is
        // ignored.
        if (reply->url() != flow.accessTokenUrl() || reply->error() == QNetworkReply::NoError)
            return;
        std::string why = TokenAnswerError(reply->readAll());
        if (why.empty()) why = reply->errorString().toStdString();
        fail(std::string(oauthtexts::kTokenRefused) + why);
    });
    QObject::connect(&flow, &QAbstractOAuth::granted, &loop, [&] {
        granted = true;
        loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop,
                     [&] { fail(std::string(oauthtexts::kTimedOut)); });
    // The deadline covers both the time in the browser and the token exchange.
    deadline.start(std::chrono::seconds(options.timeoutSeconds));

    flow.grant();
    // grant() may already decide the outcome synchronously, so exec runs only while nothing is
    // decided.
    if (!granted && !failure) loop.exec();
    // Stops listening, so a late redirect no longer reaches this process.
    loopback.close();
    if (!granted) return failure.value_or(Status::Error(std::string(oauthtexts::kTimedOut)));

    OAuthTokens tokens;
    tokens.accessToken = flow.token().toStdString();
    tokens.refreshToken = flow.refreshToken().toStdString();
    // When no expiry is known, one hour from now is assumed; for example, 1,000,000 ms becomes
    // 4,600,000 ms.
    const QDateTime expiry = flow.expirationAt();
    tokens.expiresAt = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(expiry.isValid() ? expiry.toMSecsSinceEpoch()
                                                   : QDateTime::currentMSecsSinceEpoch() +
                                                         3600 * 1000));
    tokens.signedInAs =
        IdentityOf(flow.extraTokens().value(QStringLiteral("id_token")).toString());
    // The access token is dropped here because later renewals depend on the refresh token.
    if (tokens.refreshToken.empty()) return Status::Error(std::string(oauthtexts::kNoRefreshToken));
    return tokens;
}

}  // namespace skarrow
