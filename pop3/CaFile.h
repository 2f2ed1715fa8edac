#pragma once
// The file of extra CA certificates (PEM) that a secure connection trusts
// besides the system's. Only a regular file of at most kMaxCaFileBytes is
// read: a FIFO, a device or a folder is refused without waiting on it, and so
// is a larger file.

#include <cstddef>
#include <optional>
#include <string>

namespace skarrow {

/// The largest CA file read: 16 MiB, many times every CA a system trusts.
inline constexpr std::size_t kMaxCaFileBytes = std::size_t{16} << 20;

/// The bytes of the file at path; nothing when it cannot be opened or read,
/// or when it is refused: not a regular file, or larger than kMaxCaFileBytes.
/// *why (when given) is then the reason of a refusal in a few words ("it is
/// not a regular file"), and empty for a file that is missing or unreadable.
std::optional<std::string> ReadCaFile(const std::string& path, std::string* why = nullptr);

}  // namespace skarrow
