#pragma once
// Reading the provider's token answer (RFC 6749, section 5): a JSON object
// with access_token, expires_in, refresh_token and, for OpenID providers,
// id_token; or, when it refuses, error and error_description.

#include <QByteArray>
#include <QVariantMap>
#include <chrono>
#include <string>

#include "OAuthTokens.h"
#include "common/Status.h"

namespace skarrow {

/// The tokens of a successful answer; fails when it holds no access token.
Result<OAuthTokens> ReadTokenAnswer(const QByteArray& json,
                                    std::chrono::system_clock::time_point now);
/// "error: description" of a refusal; empty when json holds no error.
std::string TokenAnswerError(const QByteArray& json);
/// The e-mail address (or preferred_username) an identity token names; empty
/// when there is none. The token is only read for display, never trusted.
std::string IdentityOf(const QString& idToken);

}  // namespace skarrow
