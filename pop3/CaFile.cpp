// Opened with O_NONBLOCK and judged by fstat on the open descriptor, so that
// what is judged is what is read, and a FIFO without a writer is never waited on.

#include "CaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "TlsTexts.h"

namespace skarrow {

namespace {

// Closes the descriptor however the reading ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> ReadCaFile(const std::string& path, std::string* why) {
    if (why) why->clear();
    auto refuse = [why](const char* reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) return refuse(tlstexts::kNotRegularFile);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxCaFileBytes) {
        return refuse(tlstexts::kCaFileTooLarge);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[64 * 1024];
    while (true) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        // A file that grows past the bound while it is read is refused all the same.
        if (bytes.size() > kMaxCaFileBytes) return refuse(tlstexts::kCaFileTooLarge);
    }
    return bytes;
}

}  // namespace skarrow
