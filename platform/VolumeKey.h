#pragma once
// The volume key: the key of every cipher call that stores or reads a
// password. On Linux it is made from the filesystem id of "/", the nearest
// thing to the serial number of the system volume.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace skarrow {

/// Asks the system for the 32-bit serial of the system volume; nothing when
/// the system cannot tell.
using VolumeSerialQuery = std::function<std::optional<std::uint32_t>()>;

/// The serial as exactly eight upper-case hexadecimal digits; never fails.
std::string FormatVolumeKey(std::uint32_t serial);

/// The low 32 bits of the filesystem id of "/" (statvfs); nothing when the
/// query fails.
std::optional<std::uint32_t> QueryRootFilesystemId();

/// Builds volume keys and remembers the last serial that was read, so a
/// failing query keeps the last good key ("00000000" before any success).
class VolumeKeyBuilder {
public:
    explicit VolumeKeyBuilder(VolumeSerialQuery query);

    /// The key from a fresh query, or from the last good serial when it
    /// fails; never fails itself.
    std::string Build();

private:
    VolumeSerialQuery query_;
    std::uint32_t lastSerial_ = 0;
};

/// The volume key of this process, from the filesystem id of "/"; a failing
/// query keeps the last good key of the process. Never fails. Meant for the
/// window thread.
std::string BuildVolumeKey();

}  // namespace skarrow
