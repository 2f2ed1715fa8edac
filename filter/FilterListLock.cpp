#include "filter/FilterListLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "filter/FilterListFile.h"

namespace skarrow {

FilterListLock::~FilterListLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool FilterListLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
    if (fd_ >= 0) return true;
    const std::string file = ResolveFilterListPath(path);
    const std::size_t slash = file.rfind('/');
    const std::string lockPath = slash == std::string::npos
                                     ? "." + file + ".lock"
                                     : file.substr(0, slash + 1) + "." + file.substr(slash + 1) + ".lock";
    // O_NOFOLLOW: a link planted under the lock's name does not make us
    // create or lock some other file.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // flock has no timeout of its own: try, and sleep a little longer each
    // time, up to the deadline.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
    ::close(fd);
    return false;
}

}  // namespace skarrow
