#pragma once
// How a POP3 connection is secured, as the account stores it and the
// connection applies it: plain text, STLS on the plain port (RFC 2595), or TLS
// from the first byte (POP3S). Stored as the words "none", "starttls" and
// "tls"; a certificate the user trusts is kept as its SHA-256 fingerprint in
// upper-case hex pairs separated by colons ("AB:CD:...", as openssl prints it).

#include <optional>
#include <string>
#include <string_view>

namespace skarrow {

enum class ConnectionSecurity { kNone, kStartTls, kTls };

inline constexpr int kPlainPort = 110;
inline constexpr int kTlsPort = 995;

/// The stored word of a security setting.
inline std::string_view SecurityName(ConnectionSecurity security) {
    switch (security) {
        case ConnectionSecurity::kStartTls:
            return "starttls";
        case ConnectionSecurity::kTls:
            return "tls";
        case ConnectionSecurity::kNone:
            break;
    }
    return "none";
}

/// The setting a stored word names, compared without regard to ASCII case;
/// nothing for any other word.
std::optional<ConnectionSecurity> ParseSecurity(std::string_view name);

/// The port a security setting uses when none is given: 995 for TLS, else 110.
inline int DefaultPort(ConnectionSecurity security) {
    return security == ConnectionSecurity::kTls ? kTlsPort : kPlainPort;
}

/// A SHA-256 fingerprint in the stored form ("AB:CD:..."), from 64 hex digits
/// in either case with or without colons between the pairs (blanks around are
/// ignored); nothing when the text is not such a fingerprint.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

/// The stored form of the raw 32-byte digest.
std::string FingerprintFromDigest(std::string_view digest);

/// What the connection is told before it opens.
struct SecurityOptions {
    ConnectionSecurity mode = ConnectionSecurity::kNone;
    /// The one certificate the user trusts even though it does not verify, in
    /// the stored form; empty when none.
    std::string trustedSha256;
    /// A PEM file of CA certificates trusted besides the system's; empty when none.
    std::string caFile;
};

}  // namespace skarrow
