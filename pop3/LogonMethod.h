#pragma once
// How the client logs on: USER and PASS (RFC 1939), APOP (RFC 1939), or one
// of the SASL mechanisms of AUTH (RFC 5034). An account may fix one; by
// default the client takes the strongest the server offers, so that no
// password crosses a plain connection when the server knows a
// challenge-response method. XOAUTH2 and OAUTHBEARER (RFC 7628) take an
// access token in place of the password and are never chosen on their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Capabilities.h"

namespace skarrow {

enum class LogonMethod {
    kAuto,
    kUser,
    kApop,
    kPlain,
    kLogin,
    kCramMd5,
    kScramSha1,
    kScramSha256,
    kXoauth2,
    kOauthBearer,
};

/// Every method, kAuto first, in the order the user is shown them.
inline constexpr LogonMethod kLogonMethods[] = {
    LogonMethod::kAuto,      LogonMethod::kUser,        LogonMethod::kApop,
    LogonMethod::kPlain,     LogonMethod::kLogin,       LogonMethod::kCramMd5,
    LogonMethod::kScramSha1, LogonMethod::kScramSha256, LogonMethod::kXoauth2,
    LogonMethod::kOauthBearer,
};

/// The stored word of a method, as the account keeps it and --auth takes it:
/// "auto", "user", "apop", "plain", "login", "cram-md5", "scram-sha-1",
/// "scram-sha-256", "xoauth2", "oauthbearer".
std::string_view LogonMethodKey(LogonMethod method);
/// The method a stored word names, in any ASCII case; nothing for another word.
std::optional<LogonMethod> ParseLogonMethod(std::string_view key);
/// The method's name as servers list it: "USER", "APOP", or the SASL
/// mechanism ("SCRAM-SHA-256"); "automatic" for kAuto.
std::string_view LogonMethodName(LogonMethod method);
/// True for the SASL mechanisms (sent with AUTH).
bool IsSaslMethod(LogonMethod method);
/// True for XOAUTH2 and OAUTHBEARER, whose secret is an access token.
bool TakesAccessToken(LogonMethod method);

/// The APOP timestamp of a greeting text ("<1896.697170952@dbc.mtview.ca.us>",
/// brackets included); empty when the greeting holds none.
std::string ApopTimestamp(std::string_view greeting);

/// The methods the server offers, strongest first: the SASL mechanisms of its
/// capabilities that this client knows, APOP when the greeting has a
/// timestamp, USER when its capabilities list USER or it refused CAPA (a
/// server of RFC 1939 alone still knows USER).
std::vector<LogonMethod> OfferedLogonMethods(const Capabilities& capabilities,
                                             std::string_view greeting);
/// The method automatic logon takes from those offered: SCRAM-SHA-256,
/// SCRAM-SHA-1, CRAM-MD5, APOP, then PLAIN, LOGIN, USER. USER when the server
/// offers none of them.
LogonMethod ChooseLogonMethod(const std::vector<LogonMethod>& offered);

/// The seconds a server asks between logons (RFC 2449 LOGIN-DELAY); nothing
/// when it announces no delay.
std::optional<int> LoginDelaySeconds(const Capabilities& capabilities);

}  // namespace skarrow
