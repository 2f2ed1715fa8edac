/*
 * Exercises the SQLite-backed settings store through its public calls. Keys are addressed by
 * backslash paths and opened or created, and a key handle reads and writes typed string and
 * integer values, lists subkeys and deletes values. Each fixture test gets its own temporary
 * folder and database file, so no state passes between tests. Later tests check file modes and
 * journal files, refusal of foreign or damaged files without changing them, Verify's messages,
 * repair of a mode others can read, lock contention with a raw SQLite connection, and durability
 * when a writing child process is killed.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "settings/SettingsStore.h"
#include "settings/tests/TempDir.h"

namespace skarrow {
namespace {

using test::TempDir;

// Members are built in declaration order, so dir_ exists before file_ is derived from its path.
class SettingsStoreTest : public ::testing::Test {
protected:
    TempDir dir_;
    std::string file_ = dir_ / "settings.sqlite";
};

TEST_F(SettingsStoreTest, OpenKeyCreatesThePathOnlyWhenAsked) {
    SettingsStore store(file_);
    // Opening without create fails on a missing path and creates nothing, so even the parent \A
    // stays absent.
    EXPECT_FALSE(store.OpenKey("\\A\\B", false));
    EXPECT_FALSE(store.KeyExists("\\A").value());

    ASSERT_TRUE(store.OpenKey("\\A\\B\\C", true));
    // All five spellings name the same key: other letter case, a trailing separator, no leading
    // separator, and a doubled separator.
    for (const char* path : {"\\A", "\\A\\B", "\\a\\b\\c", "\\A\\B\\C\\", "A\\\\B"}) {
        SCOPED_TRACE(path);
        auto exists = store.KeyExists(path);
        ASSERT_TRUE(exists);
        EXPECT_TRUE(exists.value());
    }
    EXPECT_FALSE(store.KeyExists("\\A\\C").value());
    EXPECT_TRUE(store.OpenKey("\\a\\B", false));
}

TEST_F(SettingsStoreTest, StringsAndIntegersAreKeptApart) {
    SettingsStore store(file_);
    auto key = store.OpenKey("\\K", true);
    ASSERT_TRUE(key);
    // k refers into the value held by key, so key must outlive every use of k.
    StoreKey& k = key.value();

    ASSERT_TRUE(k.WriteString("Text", "hello"));
    ASSERT_TRUE(k.WriteInteger("Number", -7));
    EXPECT_EQ(k.ReadString("text").value(), "hello");
    EXPECT_EQ(k.ReadInteger("NUMBER").value(), -7);

    // Reading as the other type fails rather than converting.
    EXPECT_FALSE(k.ReadInteger("Text"));
    EXPECT_FALSE(k.ReadString("Number"));

    // Absent values: a string reads as empty, an integer fails.
    auto absentText = k.ReadString("Missing");
    // An absent string reads as a success with empty text, so ValueExists is the only way to tell
    // absent from empty.
    ASSERT_TRUE(absentText);
    EXPECT_EQ(absentText.value(), "");
    EXPECT_FALSE(k.ReadInteger("Missing"));
    EXPECT_FALSE(k.ValueExists("Missing").value());

    // Rewriting a value with the other type replaces it.
    ASSERT_TRUE(k.WriteInteger("Text", 5));
    EXPECT_FALSE(k.ReadString("Text"));
    EXPECT_EQ(k.ReadInteger("Text").value(), 5);

    // The whole 32-bit range, and text up to its first zero byte.
    for (std::int32_t n : {INT32_MIN, -1, 0, INT32_MAX}) {
        ASSERT_TRUE(k.WriteInteger("N", n));
        EXPECT_EQ(k.ReadInteger("N").value(), n);
    }
    ASSERT_TRUE(k.WriteString("Z", std::string("ab\0cd", 5)));
    // The five-byte input is cut at its zero byte, so only "ab" comes back.
    EXPECT_EQ(k.ReadString("Z").value(), "ab");
    ASSERT_TRUE(k.WriteString("Bytes", "\xe9t\xe9 \x01"));
    // Bytes outside printable ASCII come back exactly as written, without conversion.
    EXPECT_EQ(k.ReadString("Bytes").value(), "\xe9t\xe9 \x01");
    ASSERT_TRUE(k.WriteString("Empty", ""));
    // An empty string is a stored value, unlike an absent one.
    EXPECT_TRUE(k.ValueExists("Empty").value());
    EXPECT_EQ(k.ReadString("Empty").value(), "");
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    SettingsStore store(file_);
    ASSERT_TRUE(store.OpenKey("\\Root\\Work", true));
    auto again = store.OpenKey("\\ROOT\\WORK", true);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again.value().WriteString("Host", "one"));
    // Same name in other case, so this overwrites the "Host" value rather than adding a second
    // one.
    ASSERT_TRUE(again.value().WriteString("HOST", "two"));
    EXPECT_EQ(again.value().ReadString("host").value(), "two");

    // The listing shows "Work" as first created, not the later "WORK" spelling used to reopen it.
    auto names = store.OpenKey("\\root", false).value().SubkeyNames();
    ASSERT_TRUE(names);
    EXPECT_EQ(names.value(), std::vector<std::string>{"Work"});
}

TEST_F(SettingsStoreTest, SubkeysListAscendingWithoutRegardToCase) {
    SettingsStore store(file_);
    for (const char* name : {"Work", "mail", "Zeta", "alpha", "Mail2", "_x", "1st"}) {
        ASSERT_TRUE(store.OpenKey(std::string("\\P\\") + name, true));
    }
    // A grandchild under mail checks that only direct children are listed.
    ASSERT_TRUE(store.OpenKey("\\P\\mail\\inner", true));
    // Folded to upper case, "MAIL" is a prefix of "MAIL2" and sorts first, and the digit in "1st"
    // (0x31) sorts before every letter.
    auto names = store.OpenKey("\\P", false).value().SubkeyNames();
    ASSERT_TRUE(names);
    // ASCII letters fold to upper case: '_' (0x5F) comes after the letters.
    EXPECT_EQ(names.value(),
              (std::vector<std::string>{"1st", "alpha", "mail", "Mail2", "Work", "Zeta", "_x"}));
    // A key with no children lists as an empty vector, not as an error.
    EXPECT_TRUE(store.OpenKey("\\P\\Zeta", false).value().SubkeyNames().value().empty());
}

TEST_F(SettingsStoreTest, DeleteValueAndDeleteKeyWithEverythingBelow) {
    SettingsStore store(file_);
    auto a = store.OpenKey("\\A", true);
    ASSERT_TRUE(a.value().WriteString("V", "x"));
    // Value names are matched without regard to case when deleting, too.
    ASSERT_TRUE(a.value().DeleteValue("v"));
    EXPECT_FALSE(a.value().ValueExists("V").value());
    EXPECT_TRUE(a.value().DeleteValue("V")) << "an absent value is no error";

    // \AB starts with the same letter as \A but is a sibling, so deleting \A must not match it by
    // text prefix.
    for (const char* path : {"\\A\\B\\C", "\\A\\D", "\\AB"}) {
        auto key = store.OpenKey(path, true);
        ASSERT_TRUE(key.value().WriteString("Name", path));
        ASSERT_TRUE(key.value().WriteInteger("Num", 1));
    }
    // Deleting \a removes \A and every key and value below it.
    ASSERT_TRUE(store.DeleteKey("\\a"));
    for (const char* path : {"\\A", "\\A\\B", "\\A\\B\\C", "\\A\\D"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(store.KeyExists(path).value());
    }
    EXPECT_EQ(store.OpenKey("\\AB", false).value().ReadString("Name").value(), "\\AB");

    // Recreating the key does not bring back the old values.
    auto fresh = store.OpenKey("\\A\\B\\C", true);
    EXPECT_FALSE(fresh.value().ValueExists("Name").value());

    EXPECT_FALSE(store.DeleteKey("\\Nowhere"));
    // A missing key cannot be deleted, and neither can the root.
    EXPECT_FALSE(store.DeleteKey("\\"));

    // A handle to a deleted key fails instead of writing into nothing.
    ASSERT_TRUE(store.DeleteKey("\\A"));
    // fresh was opened before this delete, so its handle now names a key that no longer exists.
    EXPECT_FALSE(fresh.value().WriteString("Late", "x"));
    EXPECT_FALSE(fresh.value().ReadString("Late"));
}

TEST_F(SettingsStoreTest, FileIsPrivateAndFoldersAreCreated) {
    std::string nested = dir_ / "config/Quorvane/Skarrow/settings.sqlite";
    // With a umask of 0, files would keep whatever mode they were created with, so 0600 here shows
    // the store sets the mode itself.
    mode_t old = ::umask(0);  // even a permissive umask gives 0600
    {
        SettingsStore store(nested);
        // Writing creates the nested folders and the file. The journal files exist only while the
        // store is open, which is why they are checked inside this scope.
        ASSERT_TRUE(store.OpenKey("\\Software", true).value().WriteString("V", "1"));
        // The journal files beside it are just as private.
        for (const char* suffix : {"-wal", "-shm"}) {
            struct stat js {};
            ASSERT_EQ(::stat((nested + suffix).c_str(), &js), 0) << suffix;
            EXPECT_EQ(js.st_mode & 0777, 0600u) << suffix;
        }
    }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    SettingsStore reopened(nested);
    // Reopening shows the value persisted, and that key and value names still match without case.
    EXPECT_EQ(reopened.OpenKey("\\software", false).value().ReadString("v").value(), "1");
}

TEST(SettingsStorePath, DefaultPathFollowsXdgConfigHome) {
    std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // Whether the variable existed is recorded separately, so restoring can unset it rather than
    // leave it set to empty.
    bool had = std::getenv("XDG_CONFIG_HOME") != nullptr;
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/tmp/cfg/Quorvane/Skarrow/settings.sqlite");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(),
              std::string(std::getenv("HOME")) + "/.config/Quorvane/Skarrow/settings.sqlite");
    had ? ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SettingsStoreTest, AFileThatIsNotOursIsLeftUntouched) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    // The cases cover files too short to be a database, plain text, and a real SQLite database
    // holding a table of its own.
    const Case cases[] = {
        {"one byte", [](const std::string& p) { test::WriteBytes(p, "x"); }},
        {"short text", [](const std::string& p) { test::WriteBytes(p, "hello\n"); }},
        {"text file",
         [](const std::string& p) { test::WriteBytes(p, std::string(8192, 'x') + "not a db"); }},
        {"another program's database",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(a); INSERT INTO t VALUES(1);", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir_ / (std::string(c.what) + ".sqlite");
        c.make(path);
        // The bytes are captured first, so any schema creation or journal replay on the file would
        // show in the comparison.
        const std::string before = test::ReadBytes(path);
        {
            SettingsStore store(path);
            EXPECT_FALSE(store.KeyExists("\\Software"));
            EXPECT_FALSE(store.OpenKey("\\Software", true));
            EXPECT_FALSE(store.DeleteKey("\\Software"));
            auto err = store.OpenKey("\\Software", false);
            // A failed open carries a non-empty message describing the problem.
            EXPECT_FALSE(err.status().message().empty());
        }
        EXPECT_TRUE(test::ReadBytes(path) == before) << "the file was changed";
    }
}

// What is wrong with a file is said with its path, and the file stays as it
// was. (As root a mode of 000 does not keep the store from reading, so the
// unreadable case is a folder standing at the file's place.)
TEST_F(SettingsStoreTest, VerifySaysWhatIsWrongWithTheFile) {
    // reason is a substring the Verify message must contain for that case.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"text", [](const std::string& p) { test::WriteBytes(p, std::string(8192, 'x')); },
         "the file is not a settings database"},
        {"foreign",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE t(a);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "the file holds another database"},
        {"damaged",
         [](const std::string& p) {
             { SettingsStore store(p); ASSERT_TRUE(store.OpenKey("\\Software", true)); }
             std::string bytes = test::ReadBytes(p);
             // Every byte past offset 100 is overwritten with one fill byte. The journals are then
             // removed, so nothing can restore the damaged pages.
             for (std::size_t i = 100; i < bytes.size(); ++i) bytes[i] = '\xa5';
             test::WriteBytes(p, bytes);
             std::filesystem::remove(p + "-wal");
             std::filesystem::remove(p + "-shm");
         },
         "malformed"},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "unable to open database file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_ / (std::string(c.what) + ".sqlite");
        c.make(path);
        // A folder has no bytes to compare, so the unchanged check applies only to regular files.
        const bool isFile = std::filesystem::is_regular_file(path);
        const std::string before = isFile ? test::ReadBytes(path) : "";
        {
            SettingsStore store(path);
            const Status status = store.Verify();
            EXPECT_FALSE(status);
            // Every message starts with the same prefix naming the path, followed by the specific
            // reason.
            EXPECT_TRUE(status.message().starts_with("Cannot use the settings store " + path + ": "))
                << status.message();
            EXPECT_NE(status.message().find(c.reason), std::string::npos) << status.message();
        }
        if (isFile) {
            EXPECT_TRUE(test::ReadBytes(path) == before) << "the file was changed";
        }
    }
    SettingsStore fresh(dir_ / "fresh.sqlite");
    // A path with no file yet passes Verify.
    EXPECT_TRUE(fresh.Verify());
}

// A store others could read (the enciphered passwords are in it) is made
// private when opened, and that is said once.
TEST_F(SettingsStoreTest, AFileOthersCanReadIsMadePrivateOnce) {
    { SettingsStore store(file_); ASSERT_TRUE(store.OpenKey("\\Software", true)); }
    // The file is widened after creation, so the next open must notice and narrow it.
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    {
        SettingsStore store(file_);
        // The notice states both the old mode and the new one in octal.
        EXPECT_EQ(store.Notice(),
                  "Made the settings store " + file_ + " private: its mode was 0644, now 0600.");
        EXPECT_TRUE(store.KeyExists("\\Software").value());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The 07777 mask also requires the special mode bits to be clear, not only the permission
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    SettingsStore again(file_);
    // The file is already 0600 at this open, so there is nothing to report.
    EXPECT_EQ(again.Notice(), "");
}

TEST_F(SettingsStoreTest, ALockHeldByAnotherConnectionFailsCleanly) {
    {
        SettingsStore store(file_);
        ASSERT_TRUE(store.OpenKey("\\K", true).value().WriteString("V", "before"));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
    // BEGIN EXCLUSIVE makes the other connection hold the write lock until it rolls back.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    // A short busy timeout makes the store give up after about 100 ms instead of blocking the
    // test.
    SettingsStore store(file_, /*busyTimeoutMs=*/100);
    auto key = store.OpenKey("\\K", false);  // readers still get through the journal
    ASSERT_TRUE(key);
    Status write = key.value().WriteString("V", "during");
    EXPECT_FALSE(write);
    // The failure names the lock, so callers can tell contention from other errors.
    EXPECT_NE(write.message().find("lock"), std::string::npos) << write.message();
    EXPECT_FALSE(store.OpenKey("\\New", true));
    EXPECT_FALSE(store.DeleteKey("\\K"));

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // After the rollback the earlier value is intact, and writes succeed again.
    EXPECT_EQ(key.value().ReadString("V").value(), "before");
    EXPECT_TRUE(key.value().WriteString("V", "after"));
    EXPECT_EQ(key.value().ReadString("V").value(), "after");
}

// A process killed in the middle of a burst of writes loses none of the writes
// that had returned.
TEST_F(SettingsStoreTest, KilledWriterLosesNoCompletedWrite) {
    int fds[2];
    // The child sends each index over the pipe only after that write has returned, so every number
    // the parent receives is a completed write.
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        SettingsStore store(file_);
        for (std::int32_t i = 1; i < 1000000; ++i) {
            // Keys cycle over seven subkeys: for i = 15, value V15 = 15 goes under K1.
            auto key = store.OpenKey("\\Burst\\K" + std::to_string(i % 7), true);
            // _exit leaves the forked copy without running destructors or exit handlers, and codes
            // 2 and 3 show up as a normal exit in the check below.
            if (!key || !key.value().WriteInteger("V" + std::to_string(i), i)) ::_exit(2);
            if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::set<std::int32_t> reported;
    std::int32_t i = 0;
    while (reported.size() < 150 && ::read(fds[0], &i, sizeof i) == sizeof i) reported.insert(i);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    while (::read(fds[0], &i, sizeof i) == sizeof i) reported.insert(i);
    ::close(fds[0]);
    // If the child exited by itself, it failed or finished, and the kill tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    ASSERT_GE(reported.size(), 150u);

    SettingsStore store(file_);
    // Each reported write must be readable with its own value after reopening.
    for (std::int32_t n : reported) {
        auto key = store.OpenKey("\\Burst\\K" + std::to_string(n % 7), false);
        ASSERT_TRUE(key) << n;
        auto v = key.value().ReadInteger("V" + std::to_string(n));
        ASSERT_TRUE(v) << n << ": " << v.status().message();
        EXPECT_EQ(v.value(), n);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    // A raw integrity check confirms the file was not damaged, and it returns the single row "ok"
    // when all is well.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
}

}  // namespace
}  // namespace skarrow
