/*
 * Performs one blocking refresh_token POST. It builds the form, posts it with a transfer timeout
 * and waits in a local loop. The result falls into one of three cases: the provider refused
 * (refused set), no usable answer came (refused clear), or tokens were parsed by ReadTokenAnswer.
 */
#include "TokenRefresh.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <memory>

#include "OAuthTexts.h"
#include "TokenAnswer.h"

namespace skarrow {

RefreshOutcome RefreshAccessToken(const OAuthProvider& provider, const std::string& refreshToken,
                                  int timeoutSeconds) {
    RefreshOutcome outcome;
    if (std::string refusal = ValidateProvider(provider); !refusal.empty()) {
        outcome.status = Status::Error(std::move(refusal));
        return outcome;
    }
    QUrlQuery form;
    // toPercentEncoding turns "+" into %2B and "/" into %2F, so "a+b" is sent as "a%2Bb";
    // FullyEncoded leaves these escapes intact.
    auto add = [&form](const char* name, const std::string& value) {
        // Form encoding: a "+" in a token must not reach the provider as a blank.
        form.addQueryItem(QLatin1String(name),
                          QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(value))));
    };
    add("grant_type", "refresh_token");
    add("refresh_token", refreshToken);
    add("client_id", provider.clientId);
    if (!provider.clientSecret.empty()) add("client_secret", provider.clientSecret);

    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(provider.tokenUrl)));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // Seconds to milliseconds: 10 becomes 10000. On timeout the reply finishes with an error, so
    // the loop below ends.
    request.setTransferTimeout(timeoutSeconds * 1000);
    // Owns the reply, so it is deleted on every return path.
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, form.toString(QUrl::FullyEncoded).toLatin1()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already have finished, and a finished signal would not fire again.
    if (!reply->isFinished()) loop.exec();

    const QByteArray body = reply->readAll();
    // Stays 0 when no HTTP answer came at all, such as a refused connection.
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        const std::string why = TokenAnswerError(body);
        // A provider that answers 400 or 401 with an error has judged the
        // token; anything else (no answer, a 5xx) may pass.
        outcome.refused = (http == 400 || http == 401) && !why.empty();
        // For example, 400 with {"error":"invalid_grant"} counts as refused; 503, or 400 with no
        // JSON error, does not.
        outcome.status =
            Status::Error(outcome.refused ? std::string(oauthtexts::kTokenRefused) + why
                                          : std::string(oauthtexts::kNoTokenAnswer) +
                                                reply->errorString().toStdString());
        return outcome;
    }
    auto tokens = ReadTokenAnswer(body, std::chrono::system_clock::now());
    // A 2xx answer without access_token fails here with refused left false.
    if (!tokens) {
        outcome.status = tokens.status();
        return outcome;
    }
    // refreshToken is empty when the provider does not rotate its tokens.
    outcome.tokens = std::move(tokens.value());
    return outcome;
}

}  // namespace skarrow
