// The seen store file on its own: what it keeps apart, what it gives up to
// stay within its bound, and that an id stays seen when its text is not kept.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "check/RememberedRows.h"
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

// The bound counts each kept text once: a text fetched again in place of the
// old one, and the texts of ids gone from the server, leave the room they took.
TEST_F(SqliteSeenStoreTest, TextsFetchedAgainOrForgottenFreeTheirRoom) {
    const SeenMailbox box{"pop.example.com", 110, "me"};
    const std::string a(600, 'a'), a5(600, 'A'), b(600, 'b'), c(600, 'c');
    // Room for two texts of 600 bytes, not three.
    SqliteSeenStore store(path_, 1300);
    store.Remember(box, {"", "a"}, {{"a", a, 15}});
    store.Remember(box, {"", "a"}, {{"a", a5, 5}});  // another lines count
    store.Remember(box, {"", "a", "b"}, {{"b", b, 5}});
    EXPECT_EQ(Found(store, box, {"a", "b"}, 5), (std::map<std::string, std::string>{{"a", a5}, {"b", b}}));
    store.Remember(box, {"", "b"}, {});
    store.Remember(box, {"", "b", "c"}, {{"c", c, 5}});
    EXPECT_EQ(Found(store, box, {"a", "b", "c"}, 5),
              (std::map<std::string, std::string>{{"b", b}, {"c", c}}));
    EXPECT_EQ(store.TakeNotice(), "");
}

// A check of the mailbox checked last that fetched nothing and found nothing
// gone leaves the file as it was; a check of another mailbox in between
// makes it the one checked last all the same, and its texts the last to go.
TEST_F(SqliteSeenStoreTest, ACheckThatChangesNothingWritesNothing) {
    const SeenMailbox home{"pop.example.com", 110, "me"};
    const SeenMailbox work{"pop.example.com", 995, "me"};
    const SeenMailbox club{"pop.example.org", 110, "me"};
    const std::string text(600, 't');
    SqliteSeenStore store(path_, 1300);
    store.Remember(home, {"", "h1"}, {{"h1", text, 15}});
    store.Remember(work, {"", "w1"}, {{"w1", text, 15}});

    // Another connection's view of the file: data_version moves with every
    // change another connection commits.
    sqlite3* watcher = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &watcher, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto version = [watcher] {
        sqlite3_stmt* pragma = nullptr;
        sqlite3_prepare_v2(watcher, "PRAGMA data_version", -1, &pragma, nullptr);
        const sqlite3_int64 v = sqlite3_step(pragma) == SQLITE_ROW ? sqlite3_column_int64(pragma, 0) : -1;
        sqlite3_finalize(pragma);
        return v;
    };
    struct Step {
        const char* what;
        SeenMailbox box;
        std::vector<std::string> onServer;
        bool writes;
    };
    const Step steps[] = {
        {"the mailbox checked last, nothing new", work, {"", "w1"}, false},
        {"another mailbox, nothing new", home, {"", "h1"}, true},
        {"the same again", home, {"", "h1"}, false},
        {"an id gone", home, {""}, true},
        {"nothing left to forget", home, {""}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const sqlite3_int64 before = version();
        store.Remember(step.box, step.onServer, {});
        EXPECT_EQ(version() != before, step.writes);
    }
    sqlite3_close(watcher);

    // home was checked after work: past the bound, work's text goes first.
    store.Remember(home, {"", "h1"}, {{"h1", text, 15}});
    store.Remember(club, {"", "c1"}, {{"c1", text, 15}});
    EXPECT_EQ(Found(store, work, {"w1"}), (std::map<std::string, std::string>{{"w1", "(seen)"}}));
    EXPECT_EQ(Found(store, home, {"h1"}), (std::map<std::string, std::string>{{"h1", text}}));
    EXPECT_EQ(store.TakeNotice(), "");
}

// A file of the version before the running total keeps what it remembered,
// and its total is the size of its texts; one of that version number with
// other tables is set up anew, and said.
TEST_F(SqliteSeenStoreTest, AFileOfTheVersionBeforeKeepsWhatItRemembered) {
    const SeenMailbox home{"pop.example.com", 110, "me"};
    const std::string text(600, 't');
    struct Case {
        const char* name;
        const char* tables;
        bool kept;
    };
    const Case cases[] = {
        {"its own tables",
         "CREATE TABLE mailboxes(id INTEGER PRIMARY KEY, host TEXT NOT NULL, port INTEGER NOT NULL, "
         "user TEXT NOT NULL, used INTEGER NOT NULL, UNIQUE(host, port, user));"
         "CREATE TABLE messages(mailbox INTEGER NOT NULL, uid TEXT NOT NULL, lines INTEGER NOT NULL, "
         "size INTEGER NOT NULL, text BLOB, PRIMARY KEY(mailbox, uid));"
         "INSERT INTO mailboxes VALUES(1, 'pop.example.com', 110, 'me', 1);"
         "INSERT INTO messages VALUES(1, 'h1', 15, 600, ?1), (1, 'h2', 15, 600, ?1);",
         true},
        {"other tables", "CREATE TABLE messages(x);", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        for (const char* sql = k.tables; *sql;) {
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, &sql), SQLITE_OK) << sql;
            sqlite3_bind_blob(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
        sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        // Room for two texts of 600 bytes.
        SqliteSeenStore store(path_, 1300);
        const auto found = Found(store, home, {"h1", "h2"});
        EXPECT_EQ(found.size(), k.kept ? 2u : 0u);
        EXPECT_EQ(store.TakeNotice().empty(), k.kept);
        // A third text passes the bound: the first one kept goes.
        store.Remember(home, {"", "h1", "h2", "h3"}, {{"h3", text, 15}});
        if (k.kept) {
            EXPECT_EQ(Found(store, home, {"h1", "h2", "h3"}),
                      (std::map<std::string, std::string>{{"h1", "(seen)"}, {"h2", text}, {"h3", text}}));
        }
        EXPECT_EQ(store.TakeNotice(), "");
    }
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

// A check says how many listed ids it found remembered: a mailbox that holds
// more has ids that are gone, and they go as ever; one that holds just as
// many keeps them all.
TEST_F(SqliteSeenStoreTest, TheIdsFoundSayWhetherAnyIsGone) {
    const SeenMailbox box{"pop.example.com", 110, "me"};
    SqliteSeenStore store(path_);
    store.Remember(box, {"", "a", "b", "c"}, {{"a", "A", 15}, {"b", "B", 15}, {"c", "C", 15}});
    const std::map<std::string, std::string> kept = {{"a", "A"}, {"b", "B"}, {"d", "D"}};
    // c has left the server, d arrived; a and b were found.
    store.Remember(box, {"", "a", "b", "d"}, {{"d", "D", 15}}, 2);
    EXPECT_EQ(Found(store, box, {"a", "b", "c", "d"}), kept);
    store.Remember(box, {"", "d", "b", "a"}, {}, 3);
    EXPECT_EQ(Found(store, box, {"a", "b", "c", "d"}), kept);
    EXPECT_EQ(store.TakeNotice(), "");
}

// One store, read ahead for two checks at once on their own threads while a
// third check writes to it: each call has the store to itself, and each
// reading finds what was remembered.
TEST_F(SqliteSeenStoreTest, ChecksOfSeveralAccountsShareOneStore) {
    const SeenMailbox home{"pop.example.com", 110, "home"};
    const SeenMailbox work{"pop.example.com", 110, "work"};
    std::vector<std::string> ids{""};
    std::vector<SeenText> texts;
    for (int i = 0; i < 2000; ++i) ids.push_back("id" + std::to_string(i));
    const std::string text = "\r\nFrom: a@mail.test\r\nSubject: s\r\n\r\nbody\r\n";
    for (std::size_t i = 1; i < ids.size(); ++i) texts.push_back({ids[i], text, 15});
    SqliteSeenStore store(path_);
    store.Remember(home, ids, texts);
    store.Remember(work, ids, texts);
    for (int round = 0; round < 5; ++round) {
        RememberedRows a(store, home, {15, true, false}, 1u << 30);
        RememberedRows b(store, work, {15, false, false}, 1u << 30);
        store.Remember({"pop.example.com", 110, "third"}, {"", "x"}, {{"x", text, 15}});
        EXPECT_EQ(Found(store, home, {"id7"}).at("id7"), text);
        for (RememberedRows* rows : {&a, &b}) {
            while (!rows->Wait(std::chrono::milliseconds(10))) {
            }
            ASSERT_TRUE(rows->Read());
            for (std::size_t i = 1; i < ids.size(); ++i) {
                const RememberedRows::Entry* entry = rows->Find(ids[i]);
                ASSERT_TRUE(entry && entry->hasText) << ids[i];
            }
            EXPECT_FALSE(rows->Find("x"));
        }
    }
    EXPECT_EQ(store.TakeNotice(), "");
}

}  // namespace
}  // namespace skarrow
