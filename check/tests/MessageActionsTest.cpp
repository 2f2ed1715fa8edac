/*
 * Tests the actions taken on a checked mailbox: the lines shown for a stored text, the address
 * learned from a sender, deleting ticked rows with DELE, undoing a session's deletes with RSET,
 * and the body and header previews. DisplayLines and LearnedEntry are tested as plain functions
 * over tables of cases. The delete and preview tests build on SessionTest, which supplies the
 * scripted session, table_, view_, filter_ and actions_. Each delete test checks a mailbox, ticks
 * rows, and clears the view events. It then calls DeleteTicked or Undo and compares the commands
 * written with the script.
 */
#include <gtest/gtest.h>

#include "Fakes.h"
#include "SessionFixture.h"
#include "TestText.h"
#include "check/MessageActions.h"

namespace skarrow {
namespace {

using test::Crlf;

TEST(DisplayLines, DropFirstLineAndStopAtUuencodedPart) {
    struct Case {
        std::string stored;
        std::vector<std::string> lines;
    };
    // The leading empty line is always dropped. A line such as "begin 644 x.exe" cuts the output
    // just before it, while "begin 5" and "begin6" pass through as text. If that cut falls on the
    // first kept line, nothing is shown. An empty stored text, or one holding only the dropped
    // line, gives no lines.
    const Case cases[] = {
        {Crlf({"", "Subject: a", "", "Hi", "", "Bye", "."}),
         {"Subject: a", "", "Hi", "", "Bye", "."}},
        {Crlf({"", "Subject: a", "", "begin 644 x.exe", "M9F]O", "."}), {"Subject: a", ""}},
        {Crlf({"", "Subject: a", "", "begin 5", "begin6", "."}),
         {"Subject: a", "", "begin 5", "begin6", "."}},
        {Crlf({"", "begin 666 first", "."}), {}},
        {"", {}},
        {Crlf({""}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        EXPECT_EQ(DisplayLines(c.stored), c.lines);
    }
}

TEST(LearnedEntry, AddressRules) {
    struct Case {
        std::string sender, entry;
    };
    // LearnedEntry takes the address inside the first angle-bracket pair, or the whole sender when
    // it has no brackets. A sender without an at-sign, or one starting with "*", is kept whole.
    // Unmatched, out-of-order or empty brackets give an empty entry.
    const Case cases[] = {
        {R"("Spam King" <king@spam.test>)", "king@spam.test"},
        {"king@spam.test", "king@spam.test"},
        {"<king@spam.test>", "king@spam.test"},
        {"Spam King <no at-sign>", "Spam King <no at-sign>"},
        {"<king@spam.test", ""},
        {"x> <king@spam.test>", ""},  // the first ">" comes before the first "<"
        {"*<boss@x.test>", "*<boss@x.test>"},
        {"a@b <>", ""},
        {"<a@b> <c@d>", "a@b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        EXPECT_EQ(LearnedEntry(c.sender), c.entry);
    }
}

using test::Join;
using test::Logon;
using test::Mailbox;

class DeleteTest : public test::SessionTest {
protected:
    // Checks a mailbox of `count` messages, then ticks the given rows.
    void CheckThenTick(int count, const std::vector<std::string>& afterCheck,
                       std::initializer_list<int> ticked) {
        Start(Join({Logon(), Mailbox(count), afterCheck}));
        ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
        for (int r : ticked) table_.SetChecked(r, true);
        // Clearing the events leaves only what DeleteTicked itself shows, so the expected lists
        // start with its confirmation.
        view_.events.clear();
    }
    // A delete marks a row by its picture and keeps the row, so these lists show which rows were
    // deleted.
    std::vector<int> Pictures() const {
        std::vector<int> out;
        for (int r = 0; r < table_.RowCount(); ++r) out.push_back(table_.Row(r).picture);
        return out;
    }
};

TEST_F(DeleteTest, DeletesTickedRowsInRowOrderAfterConfirmation) {
    // The ticks are given as rows 3 then 1, yet DELE goes out for message 2 and then 4. The rows
    // are walked in row order, and row r is message r+1.
    CheckThenTick(4, {"C: DELE 2\r\n", "S: +OK\r\n", "C: DELE 4\r\n", "S: +OK\r\n"}, {3, 1});
    filter_.noConfirmation = false;
    EXPECT_EQ(actions_->DeleteTicked(), (std::vector<int>{2, 4}));
    ExpectWritesAsScripted();
    // The confirmation is asked because noConfirmation is false. The status counts the two marked
    // messages.
    EXPECT_EQ(view_.events,
              (std::vector<std::string>{"confirm:Delete selected messages?",
                                        "status:2 messages are marked for deletion; the server "
                                        "removes them when the session ends."}));
    EXPECT_EQ(Pictures(),
              (std::vector<int>{kPictureNew, kPictureDeleted, kPictureNew, kPictureDeleted}));
    // Rows stay, ticked, with their stored texts.
    EXPECT_TRUE(table_.Row(1).checked);
    EXPECT_NE(table_.Slot(2), "");
    EXPECT_TRUE(filter_.learned.empty());
}

TEST_F(DeleteTest, NothingHappensWithoutTicksOrWithoutYes) {
    CheckThenTick(2, {}, {});
    filter_.noConfirmation = false;
    EXPECT_TRUE(actions_->DeleteTicked().empty());
    EXPECT_TRUE(view_.events.empty());  // not even asked

    table_.SetChecked(0, true);
    // Answering No to the confirmation also returns empty and writes nothing.
    view_.confirmAnswer = false;
    EXPECT_TRUE(actions_->DeleteTicked().empty());
    ExpectWritesAsScripted();  // no DELE
}

TEST_F(DeleteTest, TickIsReadWhenTheLoopReachesTheRow) {
    // Rows 0 and 2 start ticked. While DELE 1 waits, the pump ticks row 1 and unticks row 2, so
    // the loop sends DELE 2 and never sends DELE 3.
    CheckThenTick(3, {"C: DELE 1\r\n", "S: +OK\r\n", "C: DELE 2\r\n", "S: +OK\r\n"}, {0, 2});
    // Dele lets the window process its messages: the user changes ticks there.
    view_.onPump = [&] {
        table_.SetChecked(1, true);
        table_.SetChecked(2, false);
    };
    EXPECT_EQ(actions_->DeleteTicked(), (std::vector<int>{1, 2}));
    ExpectWritesAsScripted();
}

TEST_F(DeleteTest, LearnsEachSenderBeforeItsDele) {
    CheckThenTick(2, {"C: DELE 1\r\n", "S: +OK\r\n", "C: DELE 2\r\n", "S: +OK\r\n"}, {0, 1});
    table_.SetSender(0, "\"Spam King\" <king@spam.test>");
    table_.SetSender(1, "");  // no From line: nothing to learn, still deleted
    filter_.learn = true;
    // Both messages are deleted, but only the non-empty sender reaches the filter, cut down by
    // LearnedEntry to its bare address.
    EXPECT_EQ(actions_->DeleteTicked(), (std::vector<int>{1, 2}));
    EXPECT_EQ(filter_.learned, std::vector<std::string>{"king@spam.test"});
    ExpectWritesAsScripted();
}

TEST_F(DeleteTest, FailedLearningEndsBeforeThatRowsDele) {
    // Learning fails on the first ticked row, so the loop stops before any DELE, the script holds
    // none, and both pictures stay new.
    CheckThenTick(2, {}, {0, 1});
    filter_.learn = true;
    filter_.learnFails = true;
    EXPECT_TRUE(actions_->DeleteTicked().empty());
    ExpectWritesAsScripted();
    EXPECT_EQ(Pictures(), (std::vector<int>{kPictureNew, kPictureNew}));
}

TEST_F(DeleteTest, RefusedDeleEndsTheCommandWithTheSession) {
    CheckThenTick(3,
                  {"C: DELE 1\r\n", "S: +OK\r\n", "C: DELE 2\r\n", "S: -ERR already deleted\r\n"},
                  {0, 1, 2});
    // The -ERR on DELE 2 ends the session. Only message 1 is returned, DELE 3 is never sent, and
    // the disconnect empties the table.
    EXPECT_EQ(actions_->DeleteTicked(), std::vector<int>{1});
    ExpectWritesAsScripted();  // no DELE 3
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_FALSE(client_->Connected());
}

TEST_F(DeleteTest, ClosedSessionLearnsFirstSenderThenEnds) {
    CheckThenTick(2, {"C: QUIT\r\n", "S: +OK\r\n"}, {});
    // After QUIT the rows are rebuilt by hand. DeleteTicked learns the first ticked sender, finds
    // the session closed, and stops with nothing deleted and no command written.
    client_->Quit();
    // The rows and senders are gone with the session; put two back as an old
    // list would show them.
    for (const char* sender : {"user1@mail.test", "user2@mail.test"}) {
        table_.AppendRow({});
        table_.AppendSender(sender);
    }
    table_.SetChecked(0, true);
    table_.SetChecked(1, true);
    filter_.learn = true;
    EXPECT_TRUE(actions_->DeleteTicked().empty());
    EXPECT_EQ(filter_.learned, std::vector<std::string>{"user1@mail.test"});
    ExpectWritesAsScripted();
}

// Undo takes back every delete of the open session at once, as RSET does.
TEST_F(DeleteTest, UndoResetsAndGivesBackPicturesTicksAndLearning) {
    CheckThenTick(3,
                  {"C: DELE 1\r\n", "S: +OK\r\n", "C: DELE 3\r\n", "S: +OK\r\n",
                   "C: RSET\r\n", "S: +OK maildrop has 3 messages\r\n"},
                  {0});
    // Row 2 holds the attachment picture, which Undo must give back after the delete has drawn it
    // as deleted.
    table_.SetPicture(2, kPictureAttachment);
    table_.SetSender(0, "Spam King <king@spam.test>");
    table_.SetSender(2, "old@spam.test");
    filter_.SetEntries({"old@spam.test"});  // already listed: undo must not take it out
    filter_.learn = true;
    int takenBack = 0;
    ASSERT_EQ(actions_->DeleteTicked(), std::vector<int>{1});
    // One accepted DELE leaves the client counting 2 messages. The RSET later brings the count
    // back to 3.
    EXPECT_EQ(client_->MsgCount(), 2u);

    // A second delete in the same session, with a lesson of its own recorded.
    table_.SetChecked(0, false);
    table_.SetChecked(2, true);
    filter_.learned.push_back("old@spam.test");  // the fake does not list what it learns
    // During the second delete's pump, a take-back is recorded on the pending undo; Undo must run
    // it exactly once.
    view_.onPump = [&] { actions_->RecordTakeBack([&] { ++takenBack; }); };
    ASSERT_EQ(actions_->DeleteTicked(), std::vector<int>{3});
    view_.onPump = nullptr;
    // The status counts every delete of the session, not only the second one.
    EXPECT_EQ(view_.Only("status:").back(),
              "status:2 messages are marked for deletion; the server removes them when the "
              "session ends.");
    table_.SetChecked(1, true);  // ticked after the deletes: Undo puts the ticks back too
    ASSERT_NE(actions_->Pending(), nullptr);

    EXPECT_TRUE(actions_->Undo());
    ExpectWritesAsScripted();
    EXPECT_EQ(Pictures(), (std::vector<int>{kPictureNew, kPictureNew, kPictureAttachment}));
    EXPECT_EQ(table_.Row(0).checked, true);
    EXPECT_EQ(table_.Row(1).checked, false);
    EXPECT_EQ(table_.Row(2).checked, false);
    EXPECT_EQ(filter_.forgotten, std::vector<std::string>{"king@spam.test"});
    EXPECT_EQ(takenBack, 1);
    EXPECT_EQ(client_->MsgCount(), 3u);
    EXPECT_TRUE(client_->Connected());
    EXPECT_EQ(view_.Only("status:").back(), "status:Undone: the server keeps all 2 messages.");
    EXPECT_EQ(actions_->Pending(), nullptr);
    EXPECT_FALSE(actions_->Undo());  // nothing left: no second RSET
    ExpectWritesAsScripted();
}

TEST_F(DeleteTest, UndoIsGoneOnceTheSessionEndsAndFailsWithARefusedReset) {
    // Ended with QUIT: the server has removed the message, nothing to take back.
    CheckThenTick(2, {"C: DELE 2\r\n", "S: +OK\r\n", "C: QUIT\r\n", "S: +OK\r\n"}, {1});
    // The QUIT below lets the server remove message 2, so no undo stays pending.
    ASSERT_EQ(actions_->DeleteTicked(), std::vector<int>{2});
    client_->Quit();
    EXPECT_EQ(actions_->Pending(), nullptr);
    EXPECT_FALSE(actions_->Undo());
    ExpectWritesAsScripted();

    // RSET refused: the session ends without QUIT, the learning stays.
    CheckThenTick(2, {"C: DELE 1\r\n", "S: +OK\r\n", "C: RSET\r\n", "S: -ERR no\r\n"}, {0});
    filter_.learn = true;
    filter_.learned.clear();
    ASSERT_EQ(actions_->DeleteTicked(), std::vector<int>{1});
    EXPECT_FALSE(actions_->Undo());
    ExpectWritesAsScripted();
    // The refusal ends the session without QUIT. The table empties, nothing is forgotten, and the
    // status quotes the server's reason.
    EXPECT_FALSE(client_->Connected());
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_TRUE(filter_.forgotten.empty());
    EXPECT_EQ(view_.Only("status:").back(), "status:The server refused RSET: no");
}

class PreviewTest : public test::SessionTest {
protected:
    // Row 0 is message 1 with a header and a body. Row 1 has no stored text. Row 2 is message 3,
    // whose text has no empty line after its header.
    void SetUp() override {
        Start({});
        table_.AppendRow({});
        table_.SetSlot(1, Crlf({"", "Subject: a", "", "Hi", "", "Bye", "."}));
        table_.AppendRow({});  // a refused TOP: empty stored text
        table_.AppendRow({});
        table_.SetSlot(3, Crlf({"", "Subject: no body", "."}));
    }
};

TEST_F(PreviewTest, BodyAndHeaderViews) {
    struct Case {
        const char* name;
        bool header;
        int row;
        std::vector<std::string> pane;
    };
    // The body view starts after the first empty line, and the header view is all of DisplayLines.
    // An empty text, a body with no empty line, row -1, or a row past the three rows empties the
    // pane; the "left over" line set before each case shows it was cleared.
    const Case cases[] = {
        {"body", false, 0, {"Hi", "Bye", "."}},
        {"header", true, 0, {"Subject: a", "", "Hi", "", "Bye", "."}},
        {"body, empty text", false, 1, {}},
        {"header, empty text", true, 1, {}},
        {"body without empty line", false, 2, {}},
        {"header without empty line", true, 2, {"Subject: no body", "."}},
        {"body, no selection", false, -1, {}},
        {"header, no selection", true, -1, {}},
        {"body, row past the list", false, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view_.preview = {"left over"};
        if (c.header)
            actions_->ShowHeaders(c.row);
        else
            actions_->ShowBodyPreview(c.row);
        EXPECT_EQ(view_.preview, c.pane);
    }
}

}  // namespace
}  // namespace skarrow
