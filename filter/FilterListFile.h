#pragma once
// The filter list file Spamers.txt: one entry per line, 8-bit bytes passed
// through unchanged. Read: a line ends at CR, at LF, or at CR LF (the pair
// counts once); a last line without an end is an entry; a line end at the
// very end adds no empty entry; reading stops at the first zero byte.
// Written: every entry followed by CR LF; an empty list is an empty file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

/// The name of the filter list file in the work directory.
inline constexpr std::string_view kFilterListFileName = "Spamers.txt";

/// The file's path: workDir, "/" and the file name, joined as text without
/// looking at workDir's last character.
std::string FilterListPath(const std::string& workDir);

/// The entries of a filter list file's bytes.
std::vector<std::string> ParseFilterList(std::string_view bytes);

/// The entries of the file at path; nothing when it cannot be opened or read.
std::optional<std::vector<std::string>> ReadFilterListFile(const std::string& path);

/// Writes entries to path through a temporary file in the same folder that is
/// flushed to disk and then renamed over the old file, which keeps its mode.
/// False when anything fails; the old file is then left as it was.
bool WriteFilterListFile(const std::string& path, const std::vector<std::string>& entries);

}  // namespace skarrow
