/*
 * Holds the messages the settings code shows the user, each a compile-time string view with one
 * definition shared by every file that includes it.
 */
#pragma once
// The texts of the settings subsystem.

#include <string_view>

namespace skarrow::texts {

inline constexpr std::string_view kAccountNameEmpty = "The account name cannot be empty.";
// A backslash is barred because the settings store splits key paths at it, so a name holding one
// would reach a different, deeper key.
inline constexpr std::string_view kAccountNameBackslash = "The account name cannot contain \"\\\".";
inline constexpr std::string_view kPasswordTooLong =
    "The password is too long: at most 183 characters.";
inline constexpr std::string_view kPortOutOfRange = "The port must be a number from 1 to 65535.";
inline constexpr std::string_view kUnknownSecurity =
    "The account's Security value must be none, starttls or tls.";
inline constexpr std::string_view kUnknownLogon =
    "The account's Logon value names no logon method this program knows.";
inline constexpr std::string_view kBadFingerprint =
    "The account's CertSha256 value is not a SHA-256 fingerprint.";

inline constexpr std::string_view kKeyringNotAvailable =
    "The password of this account is kept in the desktop keyring, and no keyring answered.";
inline constexpr std::string_view kKeyringUnanswered = "The desktop keyring did not answer.";
inline constexpr std::string_view kKeyringFellBack =
    "No desktop keyring answered, so the password is kept enciphered in Skarrow's settings.";

}  // namespace skarrow::texts
