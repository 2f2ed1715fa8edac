#pragma once
// The texts of the settings subsystem.

#include <string_view>

namespace skarrow::texts {

inline constexpr std::string_view kAccountNameEmpty = "The account name cannot be empty.";
inline constexpr std::string_view kAccountNameBackslash = "The account name cannot contain \"\\\".";
inline constexpr std::string_view kPasswordTooLong =
    "The password is too long: at most 183 characters.";

inline constexpr std::string_view kKeyringNotAvailable =
    "The password of this account is kept in the desktop keyring, and no keyring answered.";
inline constexpr std::string_view kKeyringUnanswered = "The desktop keyring did not answer.";
inline constexpr std::string_view kKeyringFellBack =
    "No desktop keyring answered, so the password is kept enciphered in Skarrow's settings.";

}  // namespace skarrow::texts
