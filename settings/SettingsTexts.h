#pragma once
// The texts of the settings subsystem.

#include <string_view>

namespace skarrow::texts {

inline constexpr std::string_view kAccountNameEmpty = "The account name cannot be empty.";
inline constexpr std::string_view kAccountNameBackslash = "The account name cannot contain \"\\\".";
inline constexpr std::string_view kPasswordTooLong =
    "The password is too long: at most 183 characters.";
inline constexpr std::string_view kPortOutOfRange = "The port must be a number from 1 to 65535.";
inline constexpr std::string_view kUnknownSecurity =
    "The account's Security value must be none, starttls or tls.";
inline constexpr std::string_view kBadFingerprint =
    "The account's CertSha256 value is not a SHA-256 fingerprint.";

}  // namespace skarrow::texts
