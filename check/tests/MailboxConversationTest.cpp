/*
 * Tests MailboxConversation over a scripted connection whose server refuses CAPA, so commands go
 * out one at a time and each written line can be compared with the script. Each test sets its
 * account and filter options, builds the conversation through Start, runs Check, acts on the
 * resulting table, and then compares the writes with the script.
 */
#include <gtest/gtest.h>

#include "FakeConnection.h"
#include "Fakes.h"
#include "SessionFixture.h"
#include "check/MailboxConversation.h"

namespace skarrow {
namespace {

using test::Join;
using test::Logon;
using test::Mailbox;

class MailboxConversationTest : public ::testing::Test {
protected:
    // Call Start only after the test has set accounts_ and filter_, because the conversation is
    // built from view_, accounts_ and filter_. Each call replaces any earlier conversation.
    MailboxConversation& Start(const std::vector<std::string>& script) {
        // A server that does not know CAPA: one command at a time.
        auto connection = std::make_unique<testsupport::FakeConnection>(
            test::InConversation(script, test::Conversation::kCapaRefused));
        // The raw pointer is taken before the move. After it, conversation_ owns the connection,
        // so connection_ is only good while conversation_ lives.
        connection_ = connection.get();
        conversation_ =
            std::make_unique<MailboxConversation>(std::move(connection), view_, accounts_, filter_);
        return *conversation_;
    }

    test::RecordingView view_;
    test::FakeFilter filter_;
    test::FixedAccount accounts_;
    testsupport::FakeConnection* connection_ = nullptr;
    std::unique_ptr<MailboxConversation> conversation_;
};

TEST_F(MailboxConversationTest, ChecksDeletesTheTickedAndEndsWithQuit) {
    accounts_.account->pipelining = false;
    MailboxConversation& conversation =
        Start(Join({Logon(), Mailbox(3), {"C: DELE 2\r\n", "S: +OK\r\n"},
                    {"C: QUIT\r\n", "S: +OK bye\r\n"}}));
    ASSERT_EQ(conversation.Check(), CheckOutcome::kCompleted);
    ASSERT_EQ(conversation.Table().RowCount(), 3);
    EXPECT_EQ(conversation.TickedCount(), 0);
    // Row 1 is the second message, so ticking it makes DeleteTicked send DELE 2 and return message
    // number 2.
    conversation.Table().SetChecked(1, true);
    EXPECT_EQ(conversation.TickedCount(), 1);
    EXPECT_EQ(conversation.DeleteTicked(), std::vector<int>{2});
    EXPECT_TRUE(conversation.Client().Connected());

    // The end of the session empties the list: the rows went with it.
    conversation.End();
    // End closes the connection with QUIT, and closing it clears the table's rows.
    EXPECT_FALSE(conversation.Client().Connected());
    EXPECT_EQ(conversation.Table().RowCount(), 0);
    EXPECT_EQ(connection_->Writes(), connection_->ExpectedWrites());
}

TEST_F(MailboxConversationTest, TheOptionsOfTheMomentSteerTheCheck) {
    accounts_.account->pipelining = false;
    // Setting the lines count to 3 makes every TOP command carry 3 instead of the scripted 15; the
    // loop below edits the script to match.
    filter_.lines = 3;
    filter_.useFilter = true;
    filter_.SetEntries({"user2@mail.test"});
    std::vector<std::string> script = Join({Logon(), Mailbox(2)});
    for (std::string& line : script)
        if (line.starts_with("C: TOP ")) line.replace(line.find(" 15\r\n"), 5, " 3\r\n");
    MailboxConversation& conversation = Start(script);
    // The writes match only if Check reads the lines count from the filter at the moment it runs.
    ASSERT_EQ(conversation.Check(), CheckOutcome::kCompleted);
    EXPECT_EQ(connection_->Writes(), connection_->ExpectedWrites());
    // Only the second message's sender is among the filter entries, so exactly row 1 comes out
    // ticked.
    EXPECT_EQ(conversation.TickedCount(), 1);
    EXPECT_TRUE(conversation.Table().Row(1).checked);
}

}  // namespace
}  // namespace skarrow
