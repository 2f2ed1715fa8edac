/*
 * Parses stored security words and normalises SHA-256 fingerprints. ParseSecurity tries each of
 * the three modes against SecurityName without regard to case. NormalizeFingerprint trims blanks,
 * collects hex digits in upper case while checking where colons stand, requires exactly 64 digits,
 * and rejoins them in pairs; FingerprintFromDigest writes the same colon-separated form from raw
 * bytes.
 */
#include "ConnectionSecurity.h"

#include <cctype>

namespace skarrow {

namespace {

constexpr std::size_t kDigestBytes = 32;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::optional<ConnectionSecurity> ParseSecurity(std::string_view name) {
    for (ConnectionSecurity s :
         {ConnectionSecurity::kNone, ConnectionSecurity::kStartTls, ConnectionSecurity::kTls}) {
        if (EqualsIgnoringCase(name, SecurityName(s))) return s;
    }
    return std::nullopt;
}

std::optional<std::string> NormalizeFingerprint(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A colon is refused at the start, after an odd count of digits, after another colon, or
        // as the last character; e.g. "A:B..." fails because only one digit comes before it.
        if (c == ':') {
            // A colon only between two pairs.
            if (digits.empty() || digits.size() % 2 != 0 || text[i - 1] == ':' ||
                i + 1 == text.size())
                return std::nullopt;
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Colons are optional, so "ABCD..." and "AB:CD:..." give the same result once 64 digits are
    // counted.
    if (digits.size() != 2 * kDigestBytes) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        if (!out.empty()) out += ':';
        out.append(digits, i, 2);
    }
    return out;
}

std::string FingerprintFromDigest(std::string_view digest) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : digest) {
        if (!out.empty()) out += ':';
        const auto b = static_cast<unsigned char>(byte);
        out += kHex[b >> 4];
        out += kHex[b & 0x0f];
    }
    return out;
}

}  // namespace skarrow
