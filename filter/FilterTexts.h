#pragma once
// The texts of the filter subsystem.

#include <string>
#include <string_view>

namespace skarrow::texts {

inline constexpr std::string_view kCannotCreateFile = "Cannot create file %s";
inline constexpr std::string_view kCannotOpenFile = "Cannot open file %s";
// Why a filter list file was not read, after "Cannot open file <path>: ".
inline constexpr std::string_view kNotRegularFile = "it is not a regular file";
inline constexpr std::string_view kFileTooLarge = "it is larger than 128 MiB";
inline constexpr std::string_view kAreYouSure = "Are you sure?";
inline constexpr std::string_view kAddItem = "Add Item";
inline constexpr std::string_view kEditItem = "Edit Item";

/// format with its "%s" replaced by path.
inline std::string WithPath(std::string_view format, const std::string& path) {
    std::string text(format);
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    return text;
}

}  // namespace skarrow::texts
