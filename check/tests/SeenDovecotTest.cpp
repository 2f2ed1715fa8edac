// Checks that remember what they fetched, against a real Dovecot and a real
// store file: the rows of every check are the rows a full check makes of the
// same mailbox, while only what is new goes over the wire.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "DovecotServer.h"
#include "Fakes.h"
#include "MailboxGenerator.h"
#include "check/MailboxConversation.h"
#include "check/SqliteSeenStore.h"
#include "pop3/TcpConnection.h"

namespace skarrow {
namespace {

namespace fs = std::filesystem;
using testsupport::DovecotServer;
using testsupport::TestMessage;

// The real connection, counting the TOP commands written and the bytes read.
class CountingConnection : public Connection {
public:
    CountingConnection() {
        inner_.OnConnected = [this] {
            if (OnConnected) OnConnected();
        };
        inner_.OnDisconnected = [this] {
            if (OnDisconnected) OnDisconnected();
        };
    }
    void SetSecurity(const SecurityOptions& options) override { inner_.SetSecurity(options); }
    void Open(const std::string& host, bool isAddress, int port) override {
        inner_.Open(host, isAddress, port);
    }
    void SetConnectTimeout(int ms) override { inner_.SetConnectTimeout(ms); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    bool WaitReadable(int ms) override { return inner_.WaitReadable(ms); }
    std::string Read(std::size_t maxBytes, int ms) override {
        std::string bytes = inner_.Read(maxBytes, ms);
        *bytesRead += bytes.size();
        return bytes;
    }
    std::size_t Write(const std::string& bytes, int ms) override {
        for (std::size_t at = bytes.find("TOP "); at != std::string::npos; at = bytes.find("TOP ", at + 4))
            ++*tops;
        return inner_.Write(bytes, ms);
    }
    bool PeerClosed() const override { return inner_.PeerClosed(); }
    std::size_t Buffered() const override { return inner_.Buffered(); }
    void SetReadBufferSize(std::size_t bytes) override { inner_.SetReadBufferSize(bytes); }

    std::shared_ptr<int> tops = std::make_shared<int>(0);
    std::shared_ptr<std::size_t> bytesRead = std::make_shared<std::size_t>(0);

private:
    TcpConnection inner_;
};

struct CheckResult {
    std::vector<MessageRow> rows;  // without the new flag and the id
    std::vector<bool> isNew;
    int tops = 0;
    std::vector<std::string> notices;
};

class NoticeView : public test::RecordingView {
public:
    void ShowNotice(const std::string& text) override { events.push_back("notice:" + text); }
};

class SeenDovecotTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (DovecotServer::FindBinary().empty()) GTEST_SKIP() << "dovecot is not installed";
        dir_ = fs::temp_directory_path() / ("skarrow-seen-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        storePath_ = (dir_ / "cache" / "seen.sqlite").string();
        messages_ = server_.Generate(30, 3);
        std::string error;
        ASSERT_TRUE(server_.Start(&error)) << error;
        accounts_.account = Account{"acct", server_.Host(), server_.User(), server_.Password()};
        accounts_.account->port = server_.Port();
        filter_.useFilter = true;
        // Ticks a few of the generated senders, so that ticks are compared too.
        filter_.SetEntries({messages_[4].address, messages_[17].address});
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// One check as the window makes it, with the store (or none) at storePath_.
    CheckResult Check(bool remember = true) {
        auto connection = std::make_unique<CountingConnection>();
        CheckResult result;
        auto tops = connection->tops;
        NoticeView view;
        std::optional<SqliteSeenStore> store;
        if (remember) store.emplace(storePath_);
        MailboxConversation conversation(std::move(connection), view, accounts_, filter_);
        if (store) conversation.SetSeenStore(&*store);
        EXPECT_EQ(conversation.Check(), CheckOutcome::kCompleted);
        for (int r = 0; r < conversation.Table().RowCount(); ++r) {
            MessageRow row = conversation.Table().Row(r);
            result.isNew.push_back(row.isNew);
            row.isNew = true;
            row.uid.clear();
            result.rows.push_back(row);
        }
        EXPECT_EQ(conversation.NewCount(),
                  static_cast<int>(std::count(result.isNew.begin(), result.isNew.end(), true)));
        result.notices = view.Only("notice:");
        conversation.End();
        result.tops = *tops;
        return result;
    }
    /// Checks with the store and expects the rows of a full check.
    CheckResult CheckAgainstFull() {
        CheckResult remembered = Check();
        const CheckResult full = Check(false);
        EXPECT_EQ(full.rows.size(), remembered.rows.size());
        for (std::size_t r = 0; r < std::min(full.rows.size(), remembered.rows.size()); ++r)
            EXPECT_EQ(remembered.rows[r], full.rows[r]) << "row " << r;
        return remembered;
    }
    static std::vector<bool> NewAt(std::size_t count, std::vector<std::size_t> rows) {
        std::vector<bool> flags(count, false);
        for (std::size_t r : rows) flags[r] = true;
        return flags;
    }
    void DeliverNew(int first, int count, std::uint32_t seed) {
        std::vector<TestMessage> fresh = testsupport::GenerateMessages(count, seed);
        for (int i = 0; i < count; ++i) fresh[static_cast<std::size_t>(i)].number = first + i;
        server_.Deliver(fresh);
    }
    void RemoveMessage(int number) {
        const std::string tag = ".M" + std::to_string(number) + "P1.";
        for (const auto& entry : fs::directory_iterator(fs::path(server_.Maildir()) / "cur"))
            if (entry.path().filename().string().find(tag) != std::string::npos) fs::remove(entry.path());
    }

    DovecotServer server_;
    std::vector<TestMessage> messages_;
    test::FakeFilter filter_;
    test::FixedAccount accounts_;
    fs::path dir_;
    std::string storePath_;
};

// First check, new mail, a changed lines count: each check's rows are a full
// check's, and only what was not remembered with that lines count is fetched.
TEST_F(SeenDovecotTest, FetchesOnlyWhatIsNewAndListsWhatAFullCheckLists) {
    CheckResult first = CheckAgainstFull();
    EXPECT_EQ(first.tops, 30);
    EXPECT_EQ(first.isNew, std::vector<bool>(30, true));
    EXPECT_EQ(fs::status(storePath_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    CheckResult again = CheckAgainstFull();
    EXPECT_EQ(again.tops, 0);
    EXPECT_EQ(again.isNew, std::vector<bool>(30, false));

    DeliverNew(31, 3, 11);
    CheckResult withNew = CheckAgainstFull();
    EXPECT_EQ(withNew.tops, 3);
    EXPECT_EQ(withNew.isNew, NewAt(33, {30, 31, 32}));

    // Fewer lines: every text is fetched again, but nothing is new.
    filter_.lines = 3;
    CheckResult fewerLines = CheckAgainstFull();
    EXPECT_EQ(fewerLines.tops, 33);
    EXPECT_EQ(fewerLines.isNew, std::vector<bool>(33, false));
    EXPECT_EQ(Check().tops, 0);
    EXPECT_TRUE(first.notices.empty() && fewerLines.notices.empty());
}

// Deleted messages move the numbers of those after them: a number now held
// by another message is told apart by its id, and what is gone never shows.
TEST_F(SeenDovecotTest, DeletedAndRenumberedMessagesAreToldApartById) {
    ASSERT_EQ(Check().tops, 30);
    RemoveMessage(1);
    RemoveMessage(10);
    DeliverNew(31, 1, 12);
    CheckResult after = CheckAgainstFull();
    EXPECT_EQ(after.rows.size(), 29u);
    EXPECT_EQ(after.tops, 1);
    EXPECT_EQ(after.isNew, NewAt(29, {28}));
    // Message 2 is number 1 now, and its row says so.
    EXPECT_EQ(after.rows[0].subItems[kSubject], messages_[1].subject);

    // The store forgot the deleted ones: it holds the 29 messages on the server.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(storePath_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM messages", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 29);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

// The benchmarks name their mailbox's files as a delivery agent does, sizes
// in the name, which the server then believes: its listing must be the
// listing of the same messages under short names, a message written again
// included.
TEST_F(SeenDovecotTest, AMailboxNamedAsDeliveredListsWhatAShortNamedOneLists) {
    const std::vector<TestMessage> traced = testsupport::WithTraceHeaders(messages_);
    server_.Deliver(traced);
    DovecotServer delivered;
    delivered.NameFilesAsDelivered();
    delivered.Generate(30, 3);
    delivered.Deliver(traced);  // longer now: another name for each
    EXPECT_EQ(delivered.MessageCount(), 30);
    std::string error;
    ASSERT_TRUE(delivered.Start(&error)) << error;

    const CheckResult shortNames = Check(false);
    accounts_.account->port = delivered.Port();
    const CheckResult deliveredNames = Check(false);
    ASSERT_EQ(shortNames.rows.size(), 30u);
    EXPECT_EQ(deliveredNames.rows, shortNames.rows);
}

// Whatever is found at the store's place: the check works as a first check,
// says once that the store was set up anew, and the next check uses it.
TEST_F(SeenDovecotTest, ABrokenOrForeignStoreIsSetUpAnewAndSaidOnce) {
    const auto otherVersion = [this] {
        sqlite3* db = nullptr;
        sqlite3_open(storePath_.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE messages(x); PRAGMA user_version=99;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    const auto garbage = [this] {
        std::ofstream(storePath_, std::ios::binary) << std::string(8192, '\x5a');
    };
    const auto damagedPages = [this] {
        // A good store with its pages after the first overwritten; the page
        // size is the big-endian number at byte 16 of the header (1 for 65536).
        std::fstream file(storePath_, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char size[2] = {};
        file.seekg(16);
        file.read(reinterpret_cast<char*>(size), 2);
        const std::size_t pageSize = size[0] == 0 && size[1] == 1 ? 65536 : size[0] * 256u + size[1];
        ASSERT_GE(pageSize, 512u);
        file.seekp(static_cast<std::streamoff>(pageSize));
        file << std::string(2 * pageSize, '\x01');
    };
    struct Case {
        const char* name;
        std::function<void()> spoil;
        bool afterACheck;
    };
    const Case cases[] = {
        {"another version", otherVersion, false},
        {"not a database", garbage, false},
        {"damaged pages", damagedPages, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(fs::path(storePath_).parent_path());
        fs::create_directories(fs::path(storePath_).parent_path());
        if (k.afterACheck) Check();
        k.spoil();
        CheckResult first = CheckAgainstFull();
        EXPECT_EQ(first.tops, 30);
        ASSERT_EQ(first.notices.size(), 1u);
        EXPECT_NE(first.notices[0].find(storePath_), std::string::npos);
        CheckResult next = Check();
        EXPECT_EQ(next.tops, 0);
        EXPECT_TRUE(next.notices.empty());
    }
}

// The filter of the check decides the ticks of remembered messages, though
// another filter was on when they were fetched.
TEST_F(SeenDovecotTest, RememberedMessagesAreTickedByTheFilterOfNow) {
    ASSERT_EQ(Check().tops, 30);
    filter_.SetEntries({messages_[9].address, messages_[22].subject});
    filter_.matchDecoded = true;
    const CheckResult again = CheckAgainstFull();
    EXPECT_EQ(again.tops, 0);
    ASSERT_EQ(again.rows.size(), 30u);
    EXPECT_FALSE(again.rows[4].checked);
    EXPECT_TRUE(again.rows[9].checked);
    EXPECT_TRUE(again.rows[22].checked);
}

}  // namespace
}  // namespace skarrow
