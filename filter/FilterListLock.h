#pragma once
// The lock every read-modify-write of a filter list holds: an exclusive flock
// on ".<name>.lock" beside the file the list's path resolves to, so that two
// links to one list share one lock. The window, timed checks and skarrow-check
// runs learn into one list at once; without it each would write back what it
// read and lose what the others added meanwhile. The lock file is created when
// missing and left in place: removing it would let two writers hold locks on
// two different files.

#include <chrono>
#include <string>

namespace skarrow {

/// How long a writer waits for another one to finish with the list.
inline constexpr std::chrono::milliseconds kFilterListLockWait{10000};

class FilterListLock {
public:
    FilterListLock() = default;
    ~FilterListLock();
    FilterListLock(const FilterListLock&) = delete;
    FilterListLock& operator=(const FilterListLock&) = delete;

    /// Takes the lock of the list at path, waiting up to wait. False when it
    /// is not had by then or the lock file cannot be made.
    bool Acquire(const std::string& path, std::chrono::milliseconds wait = kFilterListLockWait);

private:
    int fd_ = -1;
};

}  // namespace skarrow
