// The check with remembered messages, over scripted servers: which TOP
// commands go out, where each row's text comes from, which rows are new, and
// what the store keeps afterwards. (Against a real server: the Dovecot tests.)

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "SessionFixture.h"
#include "check/SeenStore.h"

namespace skarrow {
namespace {

using test::Conversation;
using test::Join;
using test::Logon;

// The store in memory: id -> text and lines count.
class MemorySeenStore : public SeenStore {
public:
    struct Entry {
        std::string text;
        int lines = 15;
        bool operator==(const Entry&) const = default;
    };
    std::map<std::string, Entry> entries;
    int remembers = 0;
    int recalls = 0;

    void Recall(const SeenMailbox& mailbox, const std::vector<std::string>& ids, int lines,
                const std::function<void(std::size_t, std::string*)>& found) override {
        ++recalls;
        EXPECT_EQ(mailbox.host, "127.0.0.1");
        EXPECT_EQ(mailbox.user, "bob");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            auto it = entries.find(ids[i]);
            if (ids[i].empty() || it == entries.end()) continue;
            std::string text = it->second.text;
            found(i, it->second.lines == lines ? &text : nullptr);
        }
    }
    void Remember(const SeenMailbox&, const std::vector<std::string>& onServer,
                  const std::vector<SeenText>& fetched) override {
        ++remembers;
        const std::set<std::string> present(onServer.begin(), onServer.end());
        std::erase_if(entries, [&](const auto& e) { return !present.contains(e.first); });
        for (const SeenText& t : fetched)
            entries[std::string(t.id)] = {std::string(t.text), t.lines};
    }
    std::string TakeNotice() override { return {}; }
};

std::string Message(const std::string& from, const std::string& subject) {
    return "\r\nFrom: " + from + "\r\nSubject: " + subject + "\r\n\r\nbody\r\n.\r\n";
}

// STAT, LAST and LIST of `ids.size()` messages, then `uidl` (the UIDL
// exchange, or nothing), then a TOP for each message in `fetch`.
std::vector<std::string> Mailbox(const std::vector<std::string>& ids,
                                 const std::vector<std::string>& uidl,
                                 const std::vector<int>& fetch) {
    const int count = static_cast<int>(ids.size());
    std::string listing = "S: +OK\r\n";
    for (int k = 1; k <= count; ++k) listing += std::to_string(k) + " " + std::to_string(100 + k) + "\r\n";
    std::vector<std::string> s = {"C: STAT\r\n", "S: +OK " + std::to_string(count) + " 999\r\n",
                                  "C: LAST\r\n", "S: -ERR\r\n", test::kListCommand, listing + ".\r\n"};
    s.insert(s.end(), uidl.begin(), uidl.end());
    for (int k : fetch) {
        s.push_back("C: TOP " + std::to_string(k) + " 15\r\n");
        s.push_back("S: +OK" + Message("new" + std::to_string(k) + "@mail.test", "fetched"));
    }
    return s;
}

std::vector<std::string> Uidl(const std::vector<std::string>& ids) {
    std::string reply = "S: +OK\r\n";
    for (std::size_t k = 0; k < ids.size(); ++k) reply += std::to_string(k + 1) + " " + ids[k] + "\r\n";
    return {"C: UIDL\r\n", reply + ".\r\n"};
}

class SeenMessagesTest : public test::SessionTest {
protected:
    void SetUp() override {
        store_ = MemorySeenStore();
        store_.entries = {{"u1", {Message("old1@mail.test", "kept one"), 15}},
                          {"u2", {Message("old2@mail.test", "fewer lines"), 5}},
                          {"u3", {Message("spammer@junk.test", "kept three"), 15}},
                          {"u9", {Message("gone@mail.test", "deleted"), 15}}};
        filter_.useFilter = true;
        filter_.SetEntries({"spammer@junk.test"});
    }
    // A server whose CAPA lists UIDL and PIPELINING, which InConversation does not offer.
    void StartPipelinedWithIds(const std::vector<std::string>& plain) {
        std::vector<std::string> script = plain;
        script.insert(script.begin() + 1,
                      {"C: CAPA\r\n", "S: +OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n"});
        conversation_ = Conversation::kPipelined;
        accounts_.account->pipelining = true;
        StartScripted(script);
    }
    std::vector<bool> NewFlags() const {
        std::vector<bool> out;
        for (int r = 0; r < table_.RowCount(); ++r) out.push_back(table_.Row(r).isNew);
        return out;
    }
    int TopsSent() const {
        int tops = 0;
        for (const auto& w : connection_->Writes()) tops += w.starts_with("TOP ") ? 1 : 0;
        return tops;
    }

    MemorySeenStore store_;
};

// Messages 1 and 4 are remembered, 2 was fetched with another lines count, 3
// is new; u9 has left the server. Only 2 and 3 are fetched, in every way the
// server may speak, and the rows come out the same.
TEST_F(SeenMessagesTest, FetchesOnlyWhatIsNotRemembered) {
    const std::vector<std::string> ids = {"u1", "u2", "u7", "u3"};
    for (const Conversation c : {Conversation::kCapaRefused, Conversation::kNoPipelining,
                                 Conversation::kPipelined}) {
        SCOPED_TRACE(test::ConversationName(c));
        SetUp();
        const auto plain = Join({Logon(), Mailbox(ids, Uidl(ids), {2, 3})});
        if (c == Conversation::kPipelined) {
            StartPipelinedWithIds(plain);
        } else {
            conversation_ = c;
            Start(plain);
        }
        session_->SetSeenStore(&store_);
        ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
        ExpectWritesAsScripted();
        if (c == Conversation::kPipelined) {
            // The two TOPs went out together, ahead of their replies.
            EXPECT_EQ(connection_->WriteCalls(), 8);
        }
        EXPECT_EQ(Captions(), (std::vector<std::string>{"old1@mail.test", "new2@mail.test",
                                                        "new3@mail.test", "spammer@junk.test"}));
        EXPECT_EQ(NewFlags(), (std::vector<bool>{false, false, true, false}));
        // The spam decision is made again on the remembered text.
        EXPECT_TRUE(table_.Row(3).checked);
        EXPECT_EQ(table_.Row(3).tickedBy, "spammer@junk.test");
        EXPECT_EQ(table_.Row(2).uid, "u7");
        EXPECT_EQ(table_.Slot(1), Message("old1@mail.test", "kept one"));
        // u9 is forgotten, u2 kept with the lines it has now, u7 added.
        EXPECT_EQ(store_.remembers, 1);
        EXPECT_EQ(store_.entries.size(), 4u);
        EXPECT_FALSE(store_.entries.contains("u9"));
        EXPECT_EQ(store_.entries["u2"], (MemorySeenStore::Entry{Message("new2@mail.test", "fetched"), 15}));
        EXPECT_EQ(store_.entries["u7"].text, Message("new3@mail.test", "fetched"));
    }
}

TEST_F(SeenMessagesTest, NothingNewSendsNoTop) {
    store_.entries["u2"].lines = 15;
    const std::vector<std::string> ids = {"u1", "u2", "u3"};
    conversation_ = Conversation::kNoPipelining;
    Start(Join({Logon(), Mailbox(ids, Uidl(ids), {})}));
    session_->SetSeenStore(&store_);
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ExpectWritesAsScripted();
    EXPECT_EQ(TopsSent(), 0);
    EXPECT_EQ(table_.RowCount(), 3);
    EXPECT_EQ(NewFlags(), (std::vector<bool>{false, false, false}));
}

// Reading the ids and then the store (each a while on a large mailbox) give
// the window a turn each before the first TOP goes out.
TEST_F(SeenMessagesTest, TheWindowHasATurnAfterTheIdsAndAfterTheStore) {
    // Nothing remembered: no row is made before the first TOP.
    const std::vector<std::string> ids = {"u7", "u8"};
    conversation_ = Conversation::kNoPipelining;
    Start(Join({Logon(), Mailbox(ids, Uidl(ids), {1, 2})}));
    session_->SetSeenStore(&store_);
    bool afterIds = false;
    bool afterStore = false;
    view_.onPump = [&] {
        if (TopsSent() > 0) return;
        const auto& writes = connection_->Writes();
        const bool uidlSent = std::find(writes.begin(), writes.end(), "UIDL\r\n") != writes.end();
        if (uidlSent && store_.recalls == 0) afterIds = true;
        if (store_.recalls > 0) afterStore = true;
    };
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    EXPECT_TRUE(afterIds);
    EXPECT_TRUE(afterStore);
    EXPECT_EQ(TopsSent(), 2);
}

// Without ids every check is full and every row new; the store is left alone.
TEST_F(SeenMessagesTest, AServerWithoutIdsGetsAFullCheck) {
    const std::vector<std::string> ids = {"u1", "u2"};
    struct Case {
        const char* name;
        Conversation conversation;
        std::vector<std::string> uidl;
    };
    const Case cases[] = {
        {"UIDL refused", Conversation::kCapaRefused, {"C: UIDL\r\n", "S: -ERR no ids here\r\n"}},
        {"CAPA without UIDL: not asked", Conversation::kPipelined, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        conversation_ = k.conversation;
        Start(Join({Logon(), Mailbox(ids, k.uidl, {1, 2})}));
        session_->SetSeenStore(&store_);
        ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
        ExpectWritesAsScripted();
        EXPECT_EQ(Captions(), (std::vector<std::string>{"new1@mail.test", "new2@mail.test"}));
        EXPECT_EQ(NewFlags(), (std::vector<bool>{true, true}));
        EXPECT_TRUE(client_->Connected());
        EXPECT_EQ(store_.remembers, 0);
        EXPECT_EQ(store_.entries.size(), 4u);
    }
}

}  // namespace
}  // namespace skarrow
