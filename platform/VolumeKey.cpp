/*
 * Makes the volume key from a 32-bit serial: QueryRootFilesystemId reads it from statvfs on "/",
 * VolumeKeyBuilder asks its query and keeps the last serial that came back, and BuildVolumeKey
 * holds one static builder, so later failures in the process reuse an earlier success.
 */
#include "platform/VolumeKey.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <utility>

namespace skarrow {

std::string FormatVolumeKey(std::uint32_t serial) {
    // Eight digits plus the terminating null.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(serial));
    return digits;
}

std::optional<std::uint32_t> QueryRootFilesystemId() {
    struct statvfs info {};
    if (::statvfs("/", &info) != 0) return std::nullopt;
    return static_cast<std::uint32_t>(info.f_fsid & 0xFFFFFFFFu);
}

VolumeKeyBuilder::VolumeKeyBuilder(VolumeSerialQuery query) : query_(std::move(query)) {
}

std::string VolumeKeyBuilder::Build() {
    std::optional<std::uint32_t> serial;
    try {
        if (query_) serial = query_();
    } catch (...) {
        // A query that throws is a query that failed.
    }
    if (serial) lastSerial_ = *serial;
    return FormatVolumeKey(lastSerial_);
}

std::string BuildVolumeKey() {
    static VolumeKeyBuilder builder(&QueryRootFilesystemId);
    return builder.Build();
}

}  // namespace skarrow
