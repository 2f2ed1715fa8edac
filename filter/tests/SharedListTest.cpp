// The filter list shared by several writers at once (the window, timed checks,
// skarrow-check runs), and kept behind a symbolic link.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "filter/FilterListFile.h"
#include "filter/MasterList.h"
#include "filter/SetupFilterModel.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;
using namespace std::chrono_literals;

std::string Sender(int learner, int n) {
    return "learner" + std::to_string(learner) + ".sender" + std::to_string(n) + "@spam.test";
}

bool Holds(const EntryList& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// A learner in a process of its own, as skarrow-check runs are.
pid_t StartLearner(const std::string& workDir, int learner, int count) {
    // The parent returns at once with the child's pid; only the child runs the rest.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Each child opens a settings file of its own, so the learners share only the filter list in
    // workDir.
    SettingsStore store(workDir + "/settings-" + std::to_string(learner) + ".sqlite");
    SetupFilterModel model(store, EntryCollator::ForLocale("en_US"));
    model.SetWorkDir(workDir);
    int failures = 0;
    // The exit status is 0 only if every LearnSender succeeded; _exit skips the exit handlers and
    // static destructors copied from the parent process.
    for (int n = 0; n < count; ++n) failures += model.LearnSender(Sender(learner, n)) ? 0 : 1;
    ::_exit(failures == 0 ? 0 : 1);
}

TEST(SharedFilterList, LearnersAndTheWindowAtOnceLoseNothing) {
    test::TempDir dir;
    // The seed file holds the two entries the window will later edit and delete, in CRLF lines.
    test::WriteBytes(dir / "Spamers.txt", "edit me\r\ndelete me\r\n");
    constexpr int kLearners = 4;
    constexpr int kSenders = 25;
    std::vector<pid_t> learners;
    for (int l = 0; l < kLearners; ++l) learners.push_back(StartLearner(dir.path(), l, kSenders));

    // Meanwhile the window: adds, an edit and a delete, each on a master list
    // loaded before the learners wrote.
    SettingsStore store(dir / "settings.sqlite");
    SetupFilterModel window(store, EntryCollator::ForLocale("en_US"));
    window.SetWorkDir(dir.path());
    // The window loads its master list while the learners may already be writing, so its later
    // saves must merge rather than overwrite.
    ASSERT_TRUE(window.ReloadFilterList());
    for (int n = 0; n < 10; ++n) {
        window.AddEntry("added" + std::to_string(n));
        EXPECT_TRUE(window.FinishAdd());
        // The edit at n == 4 and the delete at n == 7 fall between adds, so they land among the
        // learners' writes.
        if (n == 4) {
            window.EditEntry(window.FindEntry("edit me"), "edited");
            EXPECT_TRUE(window.FinishEdit());
        }
        if (n == 7) {
            EXPECT_TRUE(window.DeleteEntry("delete me"));
        }
    }
    // Every learner is waited for before Close and before the file is read, so all 100 learned
    // senders are on disk; a nonzero exit or a signal fails the test.
    for (pid_t pid : learners) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a learner failed to write";
    }
    EXPECT_TRUE(window.Close());

    const auto file = ReadFilterListFile(dir / "Spamers.txt");
    ASSERT_TRUE(file);
    int missing = 0;
    for (int l = 0; l < kLearners; ++l)
        for (int n = 0; n < kSenders; ++n) missing += Holds(*file, Sender(l, n)) ? 0 : 1;
    // Counts every sender missing from the file, out of 4 × 25 = 100.
    EXPECT_EQ(missing, 0) << "of " << kLearners * kSenders << " learned senders";
    for (int n = 0; n < 10; ++n) EXPECT_TRUE(Holds(*file, "added" + std::to_string(n))) << n;
    EXPECT_TRUE(Holds(*file, "edited"));
    EXPECT_FALSE(Holds(*file, "edit me"));
    EXPECT_FALSE(Holds(*file, "delete me"));
}

// Holds the list's lock the way another writer does, until released.
class OtherWriter {
public:
    // A 0ms wait succeeds here only because nothing else holds the lock yet.
    explicit OtherWriter(const std::string& path) {
        lock_.emplace();
        EXPECT_TRUE(lock_->Acquire(path, 0ms));
    }
    // Destroying the held lock is what releases it.
    void Release() { lock_.reset(); }

private:
    std::optional<FilterListLock> lock_;
};

TEST(SharedFilterList, AListHeldTooLongIsAFailedWriteAndOneReleasedInTimeIsWritten) {
    test::TempDir dir;
    const std::string path = dir / "Spamers.txt";
    test::WriteBytes(path, "old\r\n");
    const auto collator = EntryCollator::ForLocale("en_US");
    OtherWriter other(path);

    // With the lock held, a 200ms wait times out, LearnIntoFile returns false and the file keeps
    // its old bytes.
    EXPECT_FALSE(MasterList::LearnIntoFile(path, "new@spam.test", collator, nullptr, 200ms));
    EXPECT_EQ(test::ReadBytes(path), "old\r\n");

    std::thread release([&other] {
        std::this_thread::sleep_for(300ms);
        other.Release();
    });
    // The 10s wait outlasts the 300ms hold, so this learn succeeds once the other thread releases
    // the lock.
    EXPECT_TRUE(MasterList::LearnIntoFile(path, "new@spam.test", collator, nullptr, 10s));
    release.join();
    // The new entry sorts before "old".
    EXPECT_EQ(test::ReadBytes(path), "new@spam.test\r\nold\r\n");
}

TEST(SharedFilterList, ALinkedListStaysALinkAndItsTargetLearns) {
    test::TempDir dir;
    fs::create_directories(dir / "synced/lists");
    const std::string target = dir / "synced/lists/blocked.txt";
    test::WriteBytes(target, "old\r\n");
    fs::create_directories(dir / "work");
    // A relative link, and a second link to the same list elsewhere.
    fs::create_symlink("../synced/lists/blocked.txt", dir / "work/Spamers.txt");
    fs::create_symlink(target, dir / "other-link.txt");

    SettingsStore store(dir / "settings.sqlite");
    SetupFilterModel model(store, EntryCollator::ForLocale("en_US"));
    model.SetWorkDir(dir / "work");
    // The model is pointed at the link's folder; writes must reach the target two levels up.
    ASSERT_TRUE(model.LearnSender("king@spam.test"));
    model.AddEntry("added");
    ASSERT_TRUE(model.FinishAdd());
    ASSERT_TRUE(model.Close());

    EXPECT_TRUE(fs::is_symlink(dir / "work/Spamers.txt"));
    EXPECT_EQ(test::ReadBytes(target), "added\r\nking@spam.test\r\nold\r\n");
    // Nothing of the writes is left in the link's folder.
    for (const auto& item : fs::directory_iterator(dir / "work"))
        EXPECT_EQ(item.path().filename(), "Spamers.txt");

    // Both links are one list: they share one lock.
    OtherWriter other(dir / "other-link.txt");
    // The lock is taken through the absolute link, so this learn through the relative link can
    // fail only if both names lead to one lock.
    EXPECT_FALSE(MasterList::LearnIntoFile(dir / "work/Spamers.txt", "x@spam.test",
                                           EntryCollator::ForLocale("en_US"), nullptr, 100ms));
}

}  // namespace
}  // namespace skarrow
