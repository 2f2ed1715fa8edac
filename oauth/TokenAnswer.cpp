/*
 * Parses the token address's JSON answers. ReadTokenAnswer builds tokens from a success,
 * TokenAnswerError formats a refusal, and IdentityOf reads a display name from an id_token
 * payload. Malformed JSON gives QJsonDocument a null document whose object() is empty, so every
 * field simply reads as empty.
 */
#include "TokenAnswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "OAuthTexts.h"

namespace skarrow {

namespace {

// Without expires_in the token is taken to last an hour, as the big providers' do.
constexpr int kUsualLifetimeSeconds = 3600;

}  // namespace

Result<OAuthTokens> ReadTokenAnswer(const QByteArray& json,
                                    std::chrono::system_clock::time_point now) {
    const QJsonObject answer = QJsonDocument::fromJson(json).object();
    const QString access = answer.value(QStringLiteral("access_token")).toString();
    // This also covers a body that is not JSON at all.
    if (access.isEmpty()) return Status::Error(std::string(oauthtexts::kBadTokenAnswer));
    OAuthTokens tokens;
    tokens.accessToken = access.toStdString();
    tokens.refreshToken = answer.value(QStringLiteral("refresh_token")).toString().toStdString();
    // Some providers send the lifetime as a string.
    const QJsonValue lifetime = answer.value(QStringLiteral("expires_in"));
    // A string "3600" becomes 3600; a non-numeric string becomes 0.
    int seconds = lifetime.isString() ? lifetime.toString().toInt() : lifetime.toInt();
    // A missing, zero or negative lifetime falls back to 3600 seconds.
    if (seconds <= 0) seconds = kUsualLifetimeSeconds;
    tokens.expiresAt = now + std::chrono::seconds(seconds);
    tokens.signedInAs = IdentityOf(answer.value(QStringLiteral("id_token")).toString());
    return tokens;
}

std::string TokenAnswerError(const QByteArray& json) {
    const QJsonObject answer = QJsonDocument::fromJson(json).object();
    const QString error = answer.value(QStringLiteral("error")).toString();
    if (error.isEmpty()) return {};
    const QString description = answer.value(QStringLiteral("error_description")).toString();
    // For example, "invalid_grant: Token has been expired", or just "invalid_grant".
    return (description.isEmpty() ? error : error + QStringLiteral(": ") + description)
        .toStdString();
}

std::string IdentityOf(const QString& idToken) {
    // The payload is the second of the dot-separated parts; the signature part is not examined.
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() < 2) return {};
    const QByteArray payload = QByteArray::fromBase64(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    // email wins over preferred_username when both are present.
    for (const char* name : {"email", "preferred_username"}) {
        const QString value = claims.value(QLatin1String(name)).toString();
        if (!value.isEmpty()) return value.toStdString();
    }
    return {};
}

}  // namespace skarrow
