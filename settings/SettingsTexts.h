#pragma once
// The texts of the settings subsystem.

#include <string_view>

namespace skarrow::texts {

inline constexpr std::string_view kAccountNameEmpty = "The account name cannot be empty.";
inline constexpr std::string_view kAccountNameBackslash = "The account name cannot contain \"\\\".";
inline constexpr std::string_view kPasswordTooLong =
    "The password is too long: at most 183 characters.";

}  // namespace skarrow::texts
