// The seen store file on its own: what it keeps apart, what it gives up to
// stay within its bound, and that an id stays seen when its text is not kept.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "check/SqliteSeenStore.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;

class SqliteSeenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("skarrow-seen-store-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        path_ = (dir_ / "seen.sqlite").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // What Recall finds for ids: id -> text, or "(seen)" when seen without a usable text.
    static std::map<std::string, std::string> Found(SeenStore& store, const SeenMailbox& box,
                                                    const std::vector<std::string>& ids,
                                                    int lines = 15) {
        std::map<std::string, std::string> found;
        store.Recall(box, ids, lines, [&](std::size_t i, std::string* text) {
            found[ids[i]] = text ? *text : "(seen)";
        });
        return found;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(SqliteSeenStoreTest, KeepsMailboxesApartAndStaysWithinItsBound) {
    const SeenMailbox home{"Pop.Example.com", 110, "me"};
    const SeenMailbox work{"pop.example.com", 995, "me"};
    const std::string big(600, 'b');
    const std::string huge(SqliteSeenStore::kMaxTextBytes + 1, 'h');
    {
        // Room for two texts of 600 bytes.
        SqliteSeenStore store(path_, 1300);
        store.Remember(home, {"", "h1", "h2"}, {{"h1", big, 15}, {"h2", big, 15}});
        store.Remember(work, {"", "w1", "w2"}, {{"w1", big, 15}, {"w2", huge, 15}});
        EXPECT_EQ(store.TakeNotice(), "");
    }
    SqliteSeenStore store(path_, 1300);
    // The mailbox checked longest ago gave up its first text; the huge one
    // was never kept; every id is still seen, and the host's case is no matter.
    EXPECT_EQ(Found(store, {"pop.example.com", 110, "me"}, {"h1", "h2", "w1"}),
              (std::map<std::string, std::string>{{"h1", "(seen)"}, {"h2", big}}));
    EXPECT_EQ(Found(store, work, {"w1", "w2", "h1"}),
              (std::map<std::string, std::string>{{"w1", big}, {"w2", "(seen)"}}));
    // Another lines count: seen, no text.
    EXPECT_EQ(Found(store, work, {"w1"}, 5), (std::map<std::string, std::string>{{"w1", "(seen)"}}));
    // An id gone from the server is forgotten.
    store.Remember(work, {"", "w2"}, {});
    EXPECT_EQ(Found(store, work, {"w1", "w2"}), (std::map<std::string, std::string>{{"w2", "(seen)"}}));
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SqliteSeenStoreTest, FindsEachListedPlaceOfAnIdInOnePass) {
    const SeenMailbox box{"pop.example.com", 110, "me"};
    SqliteSeenStore store(path_);
    store.Remember(box, {"", "a", "b", "c"}, {{"a", "text a", 15}, {"b", "text b", 15}, {"c", "text c", 15}});
    // A server that lists an id twice, ids the store never saw, and the ids
    // in another order than they were kept: every place of a known id is
    // found, with its own text.
    const std::vector<std::string> ids{"", "c", "new", "a", "", "c", "b"};
    std::map<std::size_t, std::string> found;
    store.Recall(box, ids, 15, [&](std::size_t i, std::string* text) {
        ASSERT_TRUE(text);
        EXPECT_TRUE(found.emplace(i, std::move(*text)).second) << "found twice: " << i;
    });
    EXPECT_EQ(found, (std::map<std::size_t, std::string>{
                         {1, "text c"}, {3, "text a"}, {5, "text c"}, {6, "text b"}}));
}

TEST_F(SqliteSeenStoreTest, AStoreThatCannotBeOpenedIsSaidOnceAndFindsNothing) {
    // A folder where the file should be.
    fs::create_directories(path_);
    SqliteSeenStore store(path_);
    const SeenMailbox box{"h", 110, "u"};
    store.Remember(box, {"", "a"}, {{"a", "text", 15}});
    EXPECT_TRUE(Found(store, box, {"a"}).empty());
    const std::string notice = store.TakeNotice();
    EXPECT_NE(notice.find(path_), std::string::npos) << notice;
    store.Remember(box, {"", "a"}, {{"a", "text", 15}});
    EXPECT_EQ(store.TakeNotice(), "");
}

}  // namespace
}  // namespace skarrow
