// The check with remembered messages, over scripted servers: which TOP
// commands go out, where each row's text comes from, which rows are new, and
// what the store keeps afterwards. (Against a real server: the Dovecot tests.)

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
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
    std::size_t lastFound = 0;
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
    // Reading ahead, when asked for, gives what Recall gives, on the check's
    // own thread for it.
    bool readsAhead = false;
    int readAheads = 0;
    bool ReadAhead(const SeenMailbox& mailbox, int lines,
                   const std::function<bool(std::string_view, std::string*)>& found) override {
        if (!readsAhead) return false;
        ++readAheads;
        EXPECT_EQ(mailbox.user, "bob");
        for (const auto& [id, entry] : entries) {
            std::string text = entry.text;
            if (!found(id, entry.lines == lines ? &text : nullptr)) break;
        }
        return true;
    }
    void Remember(const SeenMailbox&, const std::vector<std::string>& onServer,
                  const std::vector<SeenText>& fetched, std::size_t found) override {
        lastFound = found;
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

// Texts whose rows take every path of the scan: a display name and an
// encoded subject with a date, a subject folded before its first word in
// another charset and mixed parts, a field name only in the body, an empty
// header, a listed size that is no number.
const std::vector<std::string> kTexts = {
    "\r\nFrom: \"Anna Berg\" <anna@mail.test>\r\nSubject: =?utf-8?B?R2V3aW5uIGbDvHIgU2ll?=\r\n"
    "Date: Thu, 17 Dec 2026 10:00:00 +0000\r\n\r\nbody\r\n.\r\n",
    "\r\nFrom: spammer@junk.test\r\nSubject: \r\n =?iso-8859-1?Q?gr=FC=DFe?=\r\n"
    "Content-Type: multipart/mixed; boundary=x\r\n\r\nbody\r\n.\r\n",
    "\r\nX-Other: y\r\n\r\nFrom: a line of the body\r\n.\r\n",
    "\r\n\r\n.\r\n",
};

// The mailbox of kTexts under the ids m1.., its listing (or the one given),
// UIDL when asked (a check without a store does not), and a TOP with `lines`
// for each message in fetch; the server may keep the client waiting for its
// answer to STAT, so that the window has a turn.
std::vector<std::string> TextMailbox(const std::vector<int>& fetch, int lines = 15,
                                     const std::string& listing = "", bool uidl = true,
                                     bool pauseAtStat = false) {
    std::vector<std::string> ids;
    std::string list = "S: +OK\r\n";
    for (std::size_t k = 1; k <= kTexts.size(); ++k) {
        ids.push_back("m" + std::to_string(k));
        list += std::to_string(k) + " " + std::to_string(100 + k) + "\r\n";
    }
    std::vector<std::string> s = {"C: STAT\r\n", "S: +OK " + std::to_string(kTexts.size()) + " 999\r\n",
                                  "C: LAST\r\n", "S: -ERR\r\n", test::kListCommand,
                                  listing.empty() ? list + ".\r\n" : listing};
    if (pauseAtStat) s.insert(s.begin() + 1, "P: 200");
    if (uidl)
        for (const std::string& line : Uidl(ids)) s.push_back(line);
    for (int k : fetch) {
        s.push_back("C: TOP " + std::to_string(k) + " " + std::to_string(lines) + "\r\n");
        s.push_back("S: +OK" + kTexts[static_cast<std::size_t>(k - 1)]);
    }
    return s;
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
    for (const bool ahead : {false, true})
    for (const Conversation c : {Conversation::kCapaRefused, Conversation::kNoPipelining,
                                 Conversation::kPipelined}) {
        SCOPED_TRACE(std::string(test::ConversationName(c)) + (ahead ? ", read ahead" : ""));
        SetUp();
        store_.readsAhead = ahead;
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
        EXPECT_EQ(store_.lastFound, 3u);  // u1, u2, u3
        EXPECT_EQ(store_.entries.size(), 4u);
        EXPECT_FALSE(store_.entries.contains("u9"));
        EXPECT_EQ(store_.entries["u2"], (MemorySeenStore::Entry{Message("new2@mail.test", "fetched"), 15}));
        EXPECT_EQ(store_.entries["u7"].text, Message("new3@mail.test", "fetched"));
    }
}

TEST_F(SeenMessagesTest, NothingNewSendsNoTop) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "recalled");
        SetUp();
        store_.readsAhead = ahead;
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
        EXPECT_EQ(store_.readAheads, ahead ? 1 : 0);
        // The spam decision is made on every remembered text.
        EXPECT_EQ(table_.Row(2).tickedBy, "spammer@junk.test");
    }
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
    for (const bool ahead : {false, true})
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + (ahead ? ", read ahead" : ""));
        SetUp();
        store_.readsAhead = ahead;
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

// The rows of remembered texts are the rows a full check makes of the same
// texts, whatever the options and the filter say at the time of the check.
TEST_F(SeenMessagesTest, RememberedRowsAreTheRowsOfAFullCheck) {
    struct Case {
        const char* name;
        bool decode;
        bool matchDecoded;
        EntryList entries;
        long ticked;
    };
    const Case cases[] = {
        {"raw", false, false, {"spammer@junk.test"}, 1},
        {"decoded", true, false, {"anna@mail.test", "junk.test"}, 2},
        // Both stand only in the decoded subjects.
        {"decoded and matched", true, true, {"Gewinn", "grüße"}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto rows = [&](std::optional<bool> ahead) {
            filter_ = test::FakeFilter();
            SetUp();
            filter_.decodeHeaders = k.decode;
            filter_.matchDecoded = k.matchDecoded;
            filter_.SetEntries(k.entries);
            store_.entries.clear();
            for (std::size_t i = 0; i < kTexts.size(); ++i)
                store_.entries["m" + std::to_string(i + 1)] = {kTexts[i], 15};
            store_.readsAhead = ahead.value_or(false);
            conversation_ = Conversation::kNoPipelining;
            Start(Join({Logon(), ahead ? TextMailbox({}) : TextMailbox({1, 2, 3, 4}, 15, "", false)}));
            if (ahead) session_->SetSeenStore(&store_);
            EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
            ExpectWritesAsScripted();
            std::vector<MessageRow> out;
            for (int r = 0; r < table_.RowCount(); ++r) {
                MessageRow row = table_.Row(r);
                // The sender value goes with the row; it ends the caption.
                row.caption += "|" + table_.Sender(r);
                row.isNew = true;
                row.uid.clear();
                out.push_back(row);
            }
            return out;
        };
        const std::vector<MessageRow> full = rows(std::nullopt);
        ASSERT_EQ(full.size(), kTexts.size());
        EXPECT_EQ(rows(true), full);
        EXPECT_EQ(rows(false), full);
        EXPECT_EQ(std::count_if(full.begin(), full.end(), [](const MessageRow& row) { return row.checked; }),
                  k.ticked);
    }
}

// Options changed while the check logs on (the rows were being made ahead
// with the old ones) give the rows of a check made with the new ones; a
// changed lines count fetches every text again.
TEST_F(SeenMessagesTest, OptionsChangedWhileLoggingOnCount) {
    struct Case {
        const char* name;
        std::function<void(test::FakeFilter&)> change;
        int lines;
    };
    const Case cases[] = {
        {"decoding off", [](test::FakeFilter& f) { f.decodeHeaders = false; }, 15},
        {"decoded forms matched", [](test::FakeFilter& f) { f.matchDecoded = true; }, 15},
        {"fewer lines", [](test::FakeFilter& f) { f.lines = 5; }, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto check = [&](bool remembered, bool changeWhileLoggingOn) {
            filter_ = test::FakeFilter();
            SetUp();
            filter_.SetEntries({"Gewinn"});
            store_.entries.clear();
            for (std::size_t i = 0; i < kTexts.size(); ++i)
                store_.entries["m" + std::to_string(i + 1)] = {kTexts[i], 15};
            store_.readsAhead = true;
            if (!changeWhileLoggingOn) k.change(filter_);
            const bool fetched = !remembered || k.lines != 15;
            conversation_ = Conversation::kNoPipelining;
            Start(Join({Logon(), TextMailbox(fetched ? std::vector<int>{1, 2, 3, 4} : std::vector<int>{},
                                             k.lines, "", remembered, true)}));
            if (remembered) session_->SetSeenStore(&store_);
            // Changed while STAT is answered: the rows are being made ahead.
            bool changed = false;
            view_.onPump = [&] {
                if (changeWhileLoggingOn && !changed) k.change(filter_);
                changed = true;
            };
            EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
            view_.onPump = nullptr;
            EXPECT_TRUE(changed);
            ExpectWritesAsScripted();
            std::vector<MessageRow> out;
            for (int r = 0; r < table_.RowCount(); ++r) {
                MessageRow row = table_.Row(r);
                EXPECT_EQ(row.isNew, !remembered);
                row.isNew = true;
                row.uid.clear();
                out.push_back(row);
            }
            return out;
        };
        const std::vector<MessageRow> full = check(false, false);
        ASSERT_EQ(full.size(), kTexts.size());
        EXPECT_EQ(check(true, true), full);
    }
}

// A listing line that is no number ends the check as it ends a check that
// makes every row anew.
TEST_F(SeenMessagesTest, ABadListingLineOfARememberedMessage) {
    std::vector<std::vector<std::string>> seen;
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "recalled");
        SetUp();
        store_.readsAhead = ahead;
        store_.entries.clear();
        for (std::size_t i = 0; i < kTexts.size(); ++i)
            store_.entries["m" + std::to_string(i + 1)] = {kTexts[i], 15};
        conversation_ = Conversation::kNoPipelining;
        Start(Join({Logon(), TextMailbox({}, 15, "S: +OK\r\n1 101\r\n2 x\r\n3 103\r\n4 104\r\n.\r\n"),
                    {"C: QUIT\r\n", "S: +OK\r\n"}}));
        session_->SetSeenStore(&store_);
        view_.events.clear();
        EXPECT_EQ(session_->Check(), CheckOutcome::kAbandoned);
        // A remembered text moves the progress bar once, not at every line.
        std::erase_if(view_.events, [](const std::string& e) { return e.starts_with("progress:"); });
        seen.push_back(view_.events);
    }
    EXPECT_EQ(seen[0], seen[1]);
    ASSERT_FALSE(seen[1].empty());
    EXPECT_NE(seen[1].back().find("'x' is not a valid integer"), std::string::npos);
}

// A stop asked for while the store is being read ends the check at once,
// and the reading with it.
TEST_F(SeenMessagesTest, AStopWhileTheStoreIsReadEndsTheCheck) {
    store_.readsAhead = true;
    for (int i = 0; i < 2000; ++i) store_.entries["x" + std::to_string(i)] = {Message("a@b.test", "s"), 15};
    conversation_ = Conversation::kNoPipelining;
    // The server falls silent after STAT, and the user stops.
    Start(Join({Logon(), {"C: STAT\r\n", "H", "C: QUIT\r\n"}}));
    session_->SetSeenStore(&store_);
    view_.onPump = [&] {
        if (connection_->EmptyReadyTests() > 2) session_->StopNow();
    };
    EXPECT_EQ(session_->Check(), CheckOutcome::kStopped);
    view_.onPump = nullptr;
    ExpectWritesAsScripted();
    EXPECT_FALSE(session_->Running());
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_EQ(store_.remembers, 0);
}

}  // namespace
}  // namespace skarrow
