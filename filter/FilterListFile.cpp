// Spamers.txt: reading splits at CR, LF or CR LF and drops zero bytes;
// writing puts CR LF after every entry and replaces the file only once
// the new content is complete on disk (temporary file in the same folder,
// fsync, rename), so a failed write leaves the old file whole.

#include "filter/FilterListFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "filter/FilterTexts.h"

namespace skarrow {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The mode a new file gets from the process's umask.
mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string ResolveFilterListPath(const std::string& path) {
    std::string file = path;
    // The kernel's own bound on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        if (!target.starts_with('/')) {
            const std::size_t slash = file.rfind('/');
            if (slash != std::string::npos) target = file.substr(0, slash + 1) + target;
        }
        file = std::move(target);
    }
    return path;
}

std::string FilterListPath(const std::string& workDir) {
    return workDir + "/" + std::string(kFilterListFileName);
}

EntryList ParseFilterList(std::string_view bytes) {
    // A zero byte used to end the reading, and the next write then lost every
    // entry after it. It is dropped instead: a zero never belongs in an entry
    // (nobody can type one), and a block of zeros left by a crash then adds no
    // empty entries.
    //
    // A line that repeats an earlier one exactly is read once: it changes no
    // decision, and a file of 128 MiB of line feeds or of one short word per
    // line would otherwise cost a string for each of tens of millions of
    // lines (gigabytes). The lines seen are kept in an open-addressing table
    // of entry numbers, four bytes a slot. A number takes the low bits of its
    // slot, as many as the count of lines can need; the bits above hold bits
    // of the line's hash, so that the slots of other lines are mostly passed
    // over without reading their text.
    EntryList entries;
    // The text never outgrows the file; a buffer of that size is filled only
    // as far as the entries reach, and is never copied to grow.
    entries.reserve(0, bytes.size());
    std::vector<std::uint32_t> slots(1024, 0);  // tag | entry number + 1; 0 is free
    const int numberBits = std::bit_width(bytes.size() + 1);
    const std::uint32_t numberMask =
        numberBits >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << numberBits) - 1;
    auto hashOf = [](std::string_view text) { return std::hash<std::string_view>{}(text); };
    auto tagOf = [&](std::size_t hash) {
        return numberBits >= 32 ? 0u
                                : static_cast<std::uint32_t>((hash >> 32) << numberBits) &
                                      ~numberMask;
    };
    auto seen = [&](std::string_view line, std::size_t hash) {
        const std::size_t mask = slots.size() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots[at];
            if (slot == 0) return &slots[at];
            if ((slot & ~numberMask) == tag && entries[(slot & numberMask) - 1] == line)
                return static_cast<std::uint32_t*>(nullptr);
        }
    };
    auto add = [&](std::string_view line) {
        const std::size_t hash = hashOf(line);
        std::uint32_t* slot = seen(line, hash);
        if (!slot) return;
        entries.push_back(line);
        *slot = tagOf(hash) | static_cast<std::uint32_t>(entries.size());
        // Four fifths full: twice the slots, every entry placed again. The
        // hash bits in the slots keep the longer runs of taken slots that
        // this fill makes cheap to pass, and the table costs five to ten
        // bytes an entry, not eight to sixteen.
        if (entries.size() * 5 <= slots.size() * 4) return;
        slots.assign(slots.size() * 2, 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::size_t h = hashOf(entries[i]);
            *seen(entries[i], h) = tagOf(h) | static_cast<std::uint32_t>(i + 1);
        }
    };

    std::string entry;  // only used for a line with zero bytes in it
    std::string_view previous;  // the bytes of the line before, as in the file
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t end = i;
        bool zero = false;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            zero = zero || bytes[end] == '\0';
            ++end;
        }
        std::string_view line = bytes.substr(i, end - i);
        // The same bytes as the line before: a copy, known without hashing
        // (a file of one line repeated, or of empty lines).
        const bool again = i > 0 && line == previous;
        previous = line;
        if (!again) {
            if (zero) {
                entry.clear();
                for (char c : line)
                    if (c != '\0') entry += c;
                line = entry;
            }
            // A line made only of zeros (and no line end) is no entry.
            if (end < bytes.size() || !line.empty()) add(line);
        }
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n')
            ++end;
        i = end + 1;
    }
    slots = {};  // before the entries are copied to their size
    entries.shrink_to_fit();
    return entries;
}

std::optional<EntryList> ReadFilterListFile(const std::string& path, std::string* why) {
    auto bytes = ReadFilterListBytes(path, why);
    if (!bytes) return std::nullopt;
    return ParseFilterList(*bytes);
}

std::optional<std::string> ReadFilterListBytes(const std::string& path, std::string* why) {
    if (why) why->clear();
    auto refuse = [why](std::string_view reason) -> std::optional<std::string> {
        if (why) *why = reason;
        return std::nullopt;
    };
    auto fail = [] { return std::optional<std::string>(); };
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail();
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(texts::kNotRegularFile);
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFilterListBytes) {
        ::close(fd);
        return refuse(texts::kFileTooLarge);
    }
    // One byte beyond the size: a read that fills it tells that the file
    // grew, and the usual case needs no second buffer.
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    // The file may grow while it is read; one byte more than the limit tells.
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > kMaxFilterListBytes) break;
            bytes.resize(std::min(kMaxFilterListBytes + 1, bytes.size() + 65536));
        }
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail();
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done > kMaxFilterListBytes) return refuse(texts::kFileTooLarge);
    bytes.resize(done);
    return bytes;
}

bool WriteFilterListFile(const std::string& listPath, const EntryList& entries) {
    // A linked list is written where the link points; the link stays.
    const std::string path = ResolveFilterListPath(listPath);
    std::string bytes;
    bytes.reserve(entries.TextBytes() + 2 * entries.size());
    for (const std::string_view entry : entries) {
        bytes += entry;
        bytes += "\r\n";
    }

    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Held until the file is renamed or the process dies: a later start
    // tells a file being written from one left by a killed writer.
    ::flock(fd, LOCK_EX | LOCK_NB);

    struct stat old {};
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the new content is already whole.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int RemoveStaleTemporaryFiles(const std::string& listPath) {
    const std::string path = ResolveFilterListPath(listPath);
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix =
        "." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return 0;
    const int dirFd = ::dirfd(folder);
    int removed = 0;
    while (const dirent* item = ::readdir(folder)) {
        const std::string_view name = item->d_name;
        // mkostemp's six letters or digits after the prefix, nothing else.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        const std::string_view tail = name.substr(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        const int fd = ::openat(dirFd, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
        // A writer that is alive holds its lock; the lock of a killed one
        // went with it.
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dirFd, item->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(folder);
    return removed;
}

}  // namespace skarrow
