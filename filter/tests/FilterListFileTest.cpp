#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "filter/FilterListFile.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

using Entries = std::vector<std::string>;

TEST(FilterListFile, LineEndsAndTheEndOfTheFile) {
    struct Case {
        std::string bytes;
        Entries entries;
    };
    const Case cases[] = {
        {"b\r\n*a\r\nA\r\n", {"b", "*a", "A"}},
        {"b\n*a\nA\n", {"b", "*a", "A"}},
        {"b\r*a\rA\r", {"b", "*a", "A"}},
        {"b\r\n*a\nA", {"b", "*a", "A"}},  // last line without an end
        {"", {}},
        {"\r\n", {""}},
        {"\n\r", {""}},  // LF then CR is two ends, not one: two empty lines, read once
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        // A line that repeats an earlier one exactly is read once; one that
        // differs in case or spaces is its own entry.
        {"b\r\na\r\nb\r\nA\r\n\r\nb \r\n\r\na", {"b", "a", "A", "", "b "}},
        {std::string(100000, '\n'), {""}},
        {"x\ny\ny\ny\nx\nz", {"x", "y", "z"}},
        {std::string("a\na\0\na\na\0", 9), {"a"}},  // copies with and without zeros
        {std::string("\0\n\0\nq\n\0", 7), {"", "q"}},
        // A zero byte is dropped; nothing after it is lost, and a block of
        // zeros (a crash's leftover) makes no entry.
        {std::string("a\nb\0c\nd\n", 8), {"a", "bc", "d"}},
        {std::string("a\r\n\0\0\0", 6), {"a"}},
        {std::string("\0\0\r\nb", 5), {"", "b"}},
        {" spaced \t\r\n\xe9t\xe9\x01\r\n", {" spaced \t", "\xe9t\xe9\x01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ParseFilterList(c.bytes), c.entries);
    }
}

TEST(FilterListFile, WritesCrLfAfterEveryEntryAndReadsItBack) {
    test::TempDir dir;
    const std::string path = FilterListPath(dir.path());
    EXPECT_EQ(path, dir.path() + "/Spamers.txt");

    test::WriteBytes(path, "b\n*a\rA");
    auto read = ReadFilterListFile(path);
    ASSERT_TRUE(read);
    ASSERT_TRUE(WriteFilterListFile(path, *read));
    EXPECT_EQ(test::ReadBytes(path), "b\r\n*a\r\nA\r\n");
    EXPECT_EQ(ReadFilterListFile(path), read);

    ASSERT_TRUE(WriteFilterListFile(path, {"", " x "}));
    EXPECT_EQ(test::ReadBytes(path), "\r\n x \r\n");

    ASSERT_TRUE(WriteFilterListFile(path, {}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(test::ReadBytes(path), "");

    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FilterListFile, MissingOrUnreadableFileReadsAsNothing) {
    test::TempDir dir;
    EXPECT_FALSE(ReadFilterListFile(dir / "Spamers.txt"));
    EXPECT_FALSE(ReadFilterListFile(dir.path())) << "a folder is not a list";
}

// What is not a plain list of a sane size is refused at once, with its
// reason: nothing blocks (a FIFO without a writer), nothing grows without end
// (/dev/zero), and a file over the limit is not read at all.
TEST(FilterListFile, RefusesWhatIsNotARegularFileOfASaneSize) {
    test::TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir / "zero";
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string huge = dir / "huge";
    test::WriteBytes(huge, "a\r\n");
    std::filesystem::resize_file(huge, kMaxFilterListBytes + 1);  // sparse: costs no disk
    const std::string atLimit = dir / "at-limit";
    test::WriteBytes(atLimit, "a\r\n");
    std::filesystem::resize_file(atLimit, kMaxFilterListBytes);
    const std::string target = dir / "target";
    test::WriteBytes(target, std::string("x\r\n\0y\r\n", 7));
    const std::string link = dir / "link";
    std::filesystem::create_symlink(target, link);
    const std::string dangling = dir / "dangling";
    std::filesystem::create_symlink(dir / "nowhere", dangling);

    struct Case {
        std::string path;
        std::optional<Entries> entries;
        std::string why;
    };
    const Case cases[] = {
        {fifo, std::nullopt, "it is not a regular file"},
        {zero, std::nullopt, "it is not a regular file"},
        {dir.path(), std::nullopt, "it is not a regular file"},
        {huge, std::nullopt, "it is larger than 128 MiB"},
        {dangling, std::nullopt, ""},
        {link, Entries{"x", "y"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why = "stale";
        EXPECT_EQ(ReadFilterListFile(c.path, &why), c.entries);
        EXPECT_EQ(why, c.why);
    }
    // The limit itself is still read: one entry, then zeros.
    EXPECT_EQ(ReadFilterListFile(atLimit), Entries{"a"});
}

// kill -9 in the middle of a write leaves its temporary file; the next start
// removes it, and only what is certainly such a leftover.
TEST(FilterListFile, LeftoversOfKilledWritesAreRemovedAndNothingElse) {
    test::TempDir dir;
    const std::string path = dir / "Spamers.txt";
    test::WriteBytes(path, "keep\r\n");
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (;;) WriteFilterListFile(path, Entries(2000000, "spammer@example.test"));
    }
    auto leftovers = [&dir] {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = item.path().filename().string();
            if (name.starts_with(".Spamers.txt.")) names.push_back(name);
        }
        return names;
    };
    for (int i = 0; i < 500 && leftovers().empty(); ++i) ::usleep(10000);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ASSERT_EQ(leftovers().size(), 1u) << "the writer was killed before it made its file";

    // Beside it: a file being written now (locked), names that only look
    // alike, a link and a folder of the same pattern, another list's file.
    const int busy = ::open((dir / ".Spamers.txt.Busy12").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    for (const char* name : {".Spamers.txt.abc", ".Spamers.txt.ab-c12", ".Spamers.txt.ABCDEFG",
                             ".Other.txt.AbC123", "Spamers.txt.AbC123"})
        test::WriteBytes(dir / name, "x");
    std::filesystem::create_symlink(path, dir / ".Spamers.txt.Link12");
    std::filesystem::create_directory(dir / ".Spamers.txt.Dir123");

    EXPECT_EQ(RemoveStaleTemporaryFiles(path), 1);
    std::vector<std::string> kept = leftovers();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{".Spamers.txt.ABCDEFG", ".Spamers.txt.Busy12",
                                              ".Spamers.txt.Dir123", ".Spamers.txt.Link12",
                                              ".Spamers.txt.ab-c12", ".Spamers.txt.abc"}));
    EXPECT_TRUE(std::filesystem::exists(dir / ".Other.txt.AbC123"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Spamers.txt.AbC123"));
    EXPECT_EQ(test::ReadBytes(path), "keep\r\n") << "the list itself is whole";
    ::close(busy);
}

TEST(FilterListFile, RewriteKeepsTheModeOfTheOldFile) {
    test::TempDir dir;
    const std::string path = dir / "Spamers.txt";
    test::WriteBytes(path, "old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFilterListFile(path, {"new"}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file gets the ordinary mode, not the temporary file's 0600.
    const std::string fresh = dir / "fresh.txt";
    mode_t old = ::umask(022);
    ASSERT_TRUE(WriteFilterListFile(fresh, {"x"}));
    ::umask(old);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A write that cannot finish leaves the old file whole. Both ways fail for
// root too: a folder that cannot exist, and a file size limit standing in for
// a full disk.
TEST(FilterListFile, AFailedWriteLeavesTheOldFileWhole) {
    test::TempDir dir;
    test::WriteBytes(dir / "plain", "a regular file");
    EXPECT_FALSE(WriteFilterListFile(dir / "plain/Spamers.txt", {"x"}));

    const std::string path = dir / "Spamers.txt";
    const std::string before = "keep\r\nme\r\n";
    test::WriteBytes(path, before);
    Entries big(2000, "spammer@example.test");

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteFilterListFile(path, big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(test::ReadBytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2)
        << "the temporary file is removed";
}

}  // namespace
}  // namespace skarrow
