/*
 * Maps each logon method to the word an account stores and the name servers list, parses stored
 * words in any ASCII case, and works out from a server's capabilities and greeting which methods
 * it offers. OfferedLogonMethods walks kStrength, so its result is ordered strongest first, and
 * ChooseLogonMethod takes the first entry of that list that needs no access token. It also pulls
 * the APOP timestamp out of a greeting and reads the LOGIN-DELAY seconds.
 */
#include "LogonMethod.h"

#include <algorithm>
#include <charconv>

namespace skarrow {

namespace {

struct MethodNames {
    LogonMethod method;
    std::string_view key;
    std::string_view name;
};

// NamesOf and ParseLogonMethod search this table from the top, so the first matching row wins.
constexpr MethodNames kNames[] = {
    {LogonMethod::kAuto, "auto", "automatic"},
    {LogonMethod::kUser, "user", "USER"},
    {LogonMethod::kApop, "apop", "APOP"},
    {LogonMethod::kPlain, "plain", "PLAIN"},
    {LogonMethod::kLogin, "login", "LOGIN"},
    {LogonMethod::kCramMd5, "cram-md5", "CRAM-MD5"},
    {LogonMethod::kScramSha1, "scram-sha-1", "SCRAM-SHA-1"},
    {LogonMethod::kScramSha256, "scram-sha-256", "SCRAM-SHA-256"},
    {LogonMethod::kXoauth2, "xoauth2", "XOAUTH2"},
    {LogonMethod::kOauthBearer, "oauthbearer", "OAUTHBEARER"},
};

// Strongest first: the order automatic logon prefers, then the token methods.
constexpr LogonMethod kStrength[] = {
    LogonMethod::kScramSha256, LogonMethod::kScramSha1, LogonMethod::kCramMd5,
    LogonMethod::kApop,        LogonMethod::kPlain,     LogonMethod::kLogin,
    LogonMethod::kUser,        LogonMethod::kXoauth2,   LogonMethod::kOauthBearer,
};

// ASCII only: 'M' (77) plus 32 gives 'm' (109); any other byte, and the locale, are left alone.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// A value that matches no row gets the kAuto row, so its key reads "auto".
const MethodNames& NamesOf(LogonMethod method) {
    for (const MethodNames& names : kNames)
        if (names.method == method) return names;
    return kNames[0];
}

}  // namespace

std::string_view LogonMethodKey(LogonMethod method) {
    return NamesOf(method).key;
}

std::string_view LogonMethodName(LogonMethod method) {
    return NamesOf(method).name;
}

std::optional<LogonMethod> ParseLogonMethod(std::string_view key) {
    for (const MethodNames& names : kNames)
        if (SameKey(names.key, key)) return names.method;
    return std::nullopt;
}

bool IsSaslMethod(LogonMethod method) {
    return method != LogonMethod::kAuto && method != LogonMethod::kUser &&
           method != LogonMethod::kApop;
}

bool TakesAccessToken(LogonMethod method) {
    return method == LogonMethod::kXoauth2 || method == LogonMethod::kOauthBearer;
}

std::string ApopTimestamp(std::string_view greeting) {
    const std::size_t open = greeting.find('<');
    if (open == std::string_view::npos) return {};
    const std::size_t close = greeting.find('>', open);
    if (close == std::string_view::npos) return {};
    // For "+OK ready <1.2@h>" this gives "<1.2@h>", brackets included. The check below searches
    // from index 1, so the opening '<' is not counted, and "<>" fails the size test.
    const std::string_view stamp = greeting.substr(open, close - open + 1);
    // A msg-id: no blank, no second '<', something between the brackets.
    if (stamp.size() < 3 || stamp.find_first_of(" \t<", 1) != std::string_view::npos) return {};
    return std::string(stamp);
}

std::vector<LogonMethod> OfferedLogonMethods(const Capabilities& capabilities,
                                             std::string_view greeting) {
    // With no SASL line this is empty, so only APOP and USER can be found.
    const std::vector<std::string> mechanisms = capabilities.Arguments("SASL");
    auto listed = [&](LogonMethod method) {
        return std::any_of(mechanisms.begin(), mechanisms.end(), [&](const std::string& m) {
            return SameKey(m, LogonMethodName(method));
        });
    };
    std::vector<LogonMethod> offered;
    for (LogonMethod method : kStrength) {
        bool has = false;
        // Empty capabilities mean CAPA was refused, and USER is still assumed.
        if (method == LogonMethod::kApop)
            has = !ApopTimestamp(greeting).empty();
        else if (method == LogonMethod::kUser)
            has = capabilities.Empty() || capabilities.Has("USER");
        else
            has = listed(method);
        if (has) offered.push_back(method);
    }
    return offered;
}

LogonMethod ChooseLogonMethod(const std::vector<LogonMethod>& offered) {
    // Because offered is strongest first, the first method that is not a token method wins; an
    // empty list, or one holding only token methods, gives USER.
    for (LogonMethod method : offered)
        if (!TakesAccessToken(method)) return method;
    return LogonMethod::kUser;
}

std::optional<int> LoginDelaySeconds(const Capabilities& capabilities) {
    // Only the first argument is read.
    const std::vector<std::string> arguments = capabilities.Arguments("LOGIN-DELAY");
    if (arguments.empty()) return std::nullopt;
    int seconds = 0;
    const std::string& text = arguments.front();
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The end check turns away trailing text such as "30s"; an overflow sets ec, and zero or a
    // negative count is treated as no delay.
    if (ec != std::errc() || end != text.data() + text.size() || seconds <= 0) return std::nullopt;
    return seconds;
}

}  // namespace skarrow
