#include <gtest/gtest.h>

#include <algorithm>

#include "SessionFixture.h"
#include "check/CheckSession.h"
#include "check/CheckTexts.h"
#include "check/HeaderScan.h"

namespace skarrow {
namespace {

using test::Join;
using test::kListCommand;
using test::Logon;
using test::Mailbox;

class CheckSessionTest : public test::SessionTest {
protected:
    std::string LastStatus() const {
        const auto statuses = view_.Only("status:");
        return statuses.empty() ? "<none>" : statuses.back().substr(7);
    }
    std::vector<std::string> Boxes() const {
        auto boxes = view_.Only("error:");
        for (const auto& m : view_.Only("message:")) boxes.push_back(m);
        return boxes;
    }
};

TEST_F(CheckSessionTest, ListsEveryMessageWithStatusProgressAndSpamTicks) {
    Start(Join({Logon(),
                {"C: STAT\r\n", "S: +OK 2 320\r\n", "C: LAST\r\n", "S: +OK 1\r\n", kListCommand,
                 "S: +OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n", "C: TOP 1 7\r\n",
                 "S: +OK\r\nFrom: \"Ann\" <ann@a.test>\r\nSubject: Hi\r\nDate: Mon\r\n\r\nbody\r\n"
                 ".\r\n",
                 "C: TOP 2 7\r\n",
                 "S: +OK\r\nFrom: spam@bad.test\r\nContent-Type: multipart/mixed\r\n\r\n.\r\n"}}));
    filter_.lines = 7;
    filter_.useFilter = true;
    filter_.SetEntries({"bad.test", "*friend@a.test"});

    EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ExpectWritesAsScripted();
    EXPECT_TRUE(client_->Connected());  // the session stays open for the actions

    const std::vector<std::string> statuses = {"status:", "status:Wait a moment, please...",
                                               "status:You have 1 new msg(s) of 2"};
    EXPECT_EQ(view_.Only("status:"), statuses);
    std::vector<std::string> progress = {"progress:0", "max:2"};
    progress.insert(progress.end(), 7, "progress:1");  // one per line of message 1
    progress.insert(progress.end(), 5, "progress:2");
    progress.push_back("progress:0");
    std::vector<std::string> seen = view_.Only("progress:");
    seen.insert(seen.begin() + 1, "max:2");
    EXPECT_EQ(view_.Only("max:"), std::vector<std::string>{"max:2"});
    EXPECT_EQ(seen, progress);
    EXPECT_TRUE(Boxes().empty());

    ASSERT_EQ(table_.RowCount(), 2);
    MessageRow first;
    first.caption = "Ann";
    first.subItems = {"Hi", " Mon", "No", "120"};
    first.decoded = true;  // readable forms on, as a new user has them
    first.decodedCaption = "Ann";
    first.decodedSubject = "Hi";
    EXPECT_EQ(table_.Row(0), first);
    MessageRow second;
    second.caption = "spam@bad.test";
    second.subItems = {"", "", "Yes", "200"};
    second.checked = true;
    second.subjectPicture = kPictureNoSubject;
    second.attachmentPicture = kPictureAttachment;
    second.decoded = true;
    second.decodedCaption = "spam@bad.test";
    second.tickedBy = "bad.test";
    second.why = "Ticked: contains \"bad.test\"";
    EXPECT_EQ(table_.Row(1), second);
    EXPECT_EQ(table_.Sender(0), "\"Ann\" <ann@a.test>");
    EXPECT_EQ(table_.Sender(1), "spam@bad.test");
    EXPECT_EQ(table_.Slot(1),
              "\r\nFrom: \"Ann\" <ann@a.test>\r\nSubject: Hi\r\nDate: Mon\r\n\r\nbody\r\n.\r\n");
}

struct Scenario {
    const char* name;
    std::vector<std::string> script;
    CheckOutcome outcome;
    std::string lastStatus;
    std::vector<std::string> boxes;
    std::vector<std::string> captions;
};

// The QUIT of an abandoned check empties the table through OnSessionClosed,
// so rows stay only where the session had closed before.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// Every scenario runs in every conversation: pipelining changes how the
// commands go out, never what the user sees.
class CheckScenarioTest
    : public CheckSessionTest,
      public ::testing::WithParamInterface<std::tuple<Scenario, test::Conversation>> {};

TEST_P(CheckScenarioTest, EndsAsTheServerMakesIt) {
    const Scenario& s = std::get<0>(GetParam());
    conversation_ = std::get<1>(GetParam());
    Start(s.script);
    EXPECT_EQ(session_->Check(), s.outcome);
    ExpectWritesAsScripted();
    EXPECT_EQ(LastStatus(), s.lastStatus);
    EXPECT_EQ(Boxes(), s.boxes);
    EXPECT_EQ(Captions(), s.captions);
    EXPECT_EQ(view_.Only("progress:").back(), "progress:0");
    EXPECT_FALSE(session_->Running());
}

const std::string kConnectFailedBox =
    "error:Connect failed. Maybe the server is down or not responding.";
const std::string kTop1 = "C: TOP 1 15\r\n";
const std::string kUnasked =
    "The server sent more than was asked for; the session was ended and nothing was deleted.";
const std::string kQuitOk[] = {"C: QUIT\r\n", "S: +OK bye\r\n"};

std::vector<std::string> Users(int from, int to) {
    std::vector<std::string> out;
    for (int k = from; k <= to; ++k) out.push_back("user" + std::to_string(k) + "@mail.test");
    return out;
}

std::vector<std::string> WithQuit(std::vector<std::string> s) {
    s.insert(s.end(), std::begin(kQuitOk), std::end(kQuitOk));
    return s;
}

// The first `keep` steps of a mailbox script (to refuse or break what follows).
std::vector<std::string> MailboxUpTo(int count, std::size_t keep,
                                     const std::string& last = "+OK 0\r\n") {
    auto s = Mailbox(count, last);
    s.resize(keep);
    return s;
}

const Scenario kScenarios[] = {
        Scenario{"greeting refused",
                 {"S: -ERR go away\r\n"},
                 CheckOutcome::kConnectFailed,
                 "",
                 {kConnectFailedBox + "\nacct at 127.0.0.1:110: -ERR go away"},
                 {}},
        Scenario{"user refused",
                 {"S: +OK\r\n", "C: USER bob\r\n", "S: -ERR no\r\n"},
                 CheckOutcome::kUnauthorized,
                 "",
                 {"message:Unauthorized access...\nacct at 127.0.0.1:110: -ERR no"},
                 {}},
        Scenario{"password refused",
                 {"S: +OK\r\n", "C: USER bob\r\n", "S: +OK\r\n", "C: PASS secret\r\n",
                  "S: -ERR [AUTH] Invalid credentials\r\n"},
                 CheckOutcome::kUnauthorized,
                 "",
                 {"message:Unauthorized access...\n"
                  "acct at 127.0.0.1:110: -ERR [AUTH] Invalid credentials"},
                 {}},
        Scenario{"empty mailbox",
                 WithQuit(Join({Logon(), Mailbox(0)})),
                 CheckOutcome::kCompleted,
                 "No new msg(s)",
                 {},
                 {}},
        Scenario{"stat refused",
                 Join({Logon(), {"C: STAT\r\n", "S: -ERR\r\n"}}),
                 CheckOutcome::kAbandoned,
                 "The server refused STAT.",
                 {},
                 {}},
        Scenario{"last refused",
                 Join({Logon(), Mailbox(5, "-ERR unknown\r\n")}),
                 CheckOutcome::kCompleted,
                 "You have 0 new msg(s) of 5",
                 {},
                 Users(1, 5)},
        Scenario{"last says 3",
                 Join({Logon(), Mailbox(5, "+OK 3\r\n")}),
                 CheckOutcome::kCompleted,
                 "You have 2 new msg(s) of 5",
                 {},
                 Users(1, 5)},
        Scenario{"list refused: the first TOP finds the session closed",
                 Join({Logon(), MailboxUpTo(2, 4), {kListCommand, "S: -ERR\r\n"}}),
                 CheckOutcome::kAbandoned,
                 "The server refused LIST.",
                 {},
                 {}},
        Scenario{"top refused for message 2 of 3",
                 Join({Logon(), MailboxUpTo(3, 8), {"C: TOP 2 15\r\n", "S: -ERR gone\r\n"}}),
                 CheckOutcome::kAbandoned,
                 "The server refused TOP 2: gone",
                 {},
                 {}},
        Scenario{"top refused for the last message",
                 Join({Logon(), MailboxUpTo(2, 8), {"C: TOP 2 15\r\n", "S: -ERR gone\r\n"}}),
                 CheckOutcome::kAbandoned,
                 "The server refused TOP 2: gone",
                 {},
                 {}},
        Scenario{"server closes after two of four replies",
                 Join({Logon(), MailboxUpTo(4, 10), {"C: TOP 3 15\r\n", "X"}}),
                 CheckOutcome::kAbandoned,
                 "Connection closed by the server.",
                 {},
                 {}},
        Scenario{"stat count not a number",
                 WithQuit(Join({Logon(), {"C: STAT\r\n", "S: +OK many 320\r\n"}})),
                 CheckOutcome::kAbandoned,
                 "The check was abandoned: 'many' is not a valid integer value.",
                 {},
                 {}},
        Scenario{
            "last not a number",
            WithQuit(Join({Logon(),
                           {"C: STAT\r\n", "S: +OK 2 320\r\n", "C: LAST\r\n", "S: +OK lots\r\n"}})),
            CheckOutcome::kAbandoned,
            "The check was abandoned: 'lots' is not a valid integer value.",
            {},
            {}},
        Scenario{"listing size not a number",
                 WithQuit(Join({Logon(),
                                {"C: STAT\r\n", "S: +OK 1 320\r\n", "C: LAST\r\n", "S: +OK 0\r\n",
                                 kListCommand, "S: +OK\r\n1 big\r\n.\r\n", kTop1,
                                 "S: +OK\r\nFrom: a@b\r\n.\r\n"}})),
                 CheckOutcome::kAbandoned,
                 "The check was abandoned: 'big' is not a valid integer value.",
                 {},
                 {}},
        Scenario{"listing shorter than the mailbox",
                 WithQuit(Join({Logon(),
                                {"C: STAT\r\n", "S: +OK 2 320\r\n", "C: LAST\r\n", "S: +OK 0\r\n",
                                 kListCommand, "S: +OK\r\n1 10\r\n.\r\n", kTop1,
                                 "S: +OK\r\nFrom: a@b\r\n.\r\n", "C: TOP 2 15\r\n",
                                 "S: +OK\r\nFrom: c@d\r\n.\r\n"}})),
                 CheckOutcome::kAbandoned,
                 "The check was abandoned: '' is not a valid integer value.",
                 {},
                 {}},
        Scenario{"server closes in the middle of a TOP reply",
                 Join({Logon(), MailboxUpTo(2, 6), {kTop1, "S: +OK\r\nFrom: a@b\r\nSubj", "X"}}),
                 CheckOutcome::kAbandoned,
                 "Connection closed by the server.",
                 {},
                 {}},
        Scenario{"server closes after USER",
                 {"S: +OK\r\n", "C: USER bob\r\n", "X"},
                 CheckOutcome::kAbandoned,
                 "Connection closed by the server.",
                 {},
                 {}},
        Scenario{"server closes after PASS",
                 {"S: +OK\r\n", "C: USER bob\r\n", "S: +OK\r\n", "C: PASS secret\r\n", "X"},
                 CheckOutcome::kAbandoned,
                 "Connection closed by the server.",
                 {},
                 {}},
        Scenario{"last past the count",
                 Join({Logon(), Mailbox(3, "+OK 65533\r\n")}),
                 CheckOutcome::kCompleted,
                 "You have 0 new msg(s) of 3",
                 {},
                 Users(1, 3)},
        // A server that answers TOP 1 twice: every later reply would show the
        // message before it, and a delete would hit an innocent message.
        Scenario{"top 1 answered twice",
                 Join({Logon(), MailboxUpTo(2, 8), {Mailbox(2)[7], Mailbox(2)[9]}}),
                 CheckOutcome::kAbandoned,
                 kUnasked,
                 {},
                 {}},
        Scenario{"an extra reply after the last TOP",
                 Join({Logon(), Mailbox(2), {"S: +OK\r\n"}}),
                 CheckOutcome::kAbandoned,
                 kUnasked,
                 {},
                 {}},
        Scenario{"server closes instead of answering STAT",
                 Join({Logon(), {"C: STAT\r\n", "X"}}),
                 CheckOutcome::kAbandoned,
                 "Connection closed by the server.",
                 {},
                 {}},
};

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CheckScenarioTest,
    ::testing::Combine(::testing::ValuesIn(kScenarios),
                       ::testing::Values(test::Conversation::kSequential,
                                         test::Conversation::kCapaRefused,
                                         test::Conversation::kNoPipelining,
                                         test::Conversation::kPipelined)),
    [](const ::testing::TestParamInfo<CheckScenarioTest::ParamType>& param) {
        std::string name;
        for (const char* c = std::get<0>(param.param).name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name + "_" + test::ConversationName(std::get<1>(param.param));
    });

TEST_F(CheckSessionTest, ConnectFailureAndMissingAccount) {
    // The socket's words become the user's: which server, and what happened.
    struct Case {
        const char* socketSays;
        std::string host;
        std::optional<int> port;
        std::string secondLine;
    };
    const Case cases[] = {
        {"Connection refused", "127.0.0.1", std::nullopt,
         "acct at 127.0.0.1:110: Nothing answered at 127.0.0.1:110."},
        {"Network unreachable", "10.9.9.9", 1110,
         "acct at 10.9.9.9:1110: Nothing answered at 10.9.9.9:1110."},
        {"Host not found", "pop.nowhere.test", 995,
         "acct at pop.nowhere.test:995: No server is known by the name pop.nowhere.test."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.socketSays);
        Start({});
        accounts_.account->host = c.host;
        accounts_.account->port = c.port;
        connection_->FailOpen(c.socketSays);
        view_.events.clear();
        EXPECT_EQ(session_->Check(), CheckOutcome::kConnectFailed);
        EXPECT_EQ(Boxes(), std::vector<std::string>{kConnectFailedBox + "\n" + c.secondLine});
        EXPECT_EQ(LastStatus(), "");
    }
    accounts_.account->host = "127.0.0.1";
    accounts_.account->port.reset();

    view_.events.clear();
    accounts_.account.reset();
    EXPECT_EQ(session_->Check(), CheckOutcome::kNoAccount);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(connection_->Opens().size(), 1u);

    accounts_.throws = true;
    EXPECT_EQ(session_->Check(), CheckOutcome::kAbandoned);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(connection_->Writes().empty());
}

TEST_F(CheckSessionTest, SecondCheckEndsTheOpenSessionFirst) {
    Start(Join({Logon(), Mailbox(2), {"C: QUIT\r\n", "S: +OK\r\n"}, Logon(), Mailbox(1)}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    table_.SetChecked(0, true);
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ExpectWritesAsScripted();
    EXPECT_EQ(connection_->Opens().size(), 2u);
    EXPECT_EQ(Captions(), Users(1, 1));
    EXPECT_FALSE(table_.Row(0).checked);
    EXPECT_EQ(table_.SenderCount(), 1);
    EXPECT_EQ(table_.Slot(2), "");
}

TEST_F(CheckSessionTest, QuitEmptiesTableAndItsSenders) {
    Start(Join({Logon(), Mailbox(2), {"C: QUIT\r\n", "S: +OK\r\n"}}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
    view_.events.clear();
    client_->Quit();
    ExpectWritesAsScripted();
    const std::vector<std::string> cleanUp = {"progress:0", "clear-preview", "status:"};
    EXPECT_EQ(view_.events, cleanUp);
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_EQ(table_.Slot(1), "");
    EXPECT_EQ(table_.SenderCount(), 0);
}

TEST_F(CheckSessionTest, RefusedTopLeavesNoRowThatPassesForAMessage) {
    // TOP 2 is refused: the session closes and the table is emptied. No empty
    // row stands for message 2, so nothing can be deleted or learned from it.
    Start(Join({Logon(), MailboxUpTo(2, 8), {"C: TOP 2 15\r\n", "S: -ERR gone\r\n"}}));
    ASSERT_EQ(session_->Check(), CheckOutcome::kAbandoned);
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_EQ(table_.SenderCount(), 0);
    EXPECT_EQ(table_.Slot(2), "");
    filter_.learn = true;
    EXPECT_TRUE(actions_->DeleteTicked().empty());
    EXPECT_TRUE(filter_.learned.empty());
}

TEST_F(CheckSessionTest, StoredTextsOfACheckAreBoundedTogether) {
    Start(Join({Logon(), Mailbox(3), {"C: QUIT\r\n", "S: +OK\r\n"}}));
    // Each stored text of Mailbox() is 48 bytes: the third passes 100.
    session_->SetMaxCheckTextBytes(100);
    EXPECT_EQ(session_->Check(), CheckOutcome::kAbandoned);
    ExpectWritesAsScripted();
    EXPECT_EQ(LastStatus(), std::string(texts::kTextsTooLarge));
    EXPECT_EQ(table_.RowCount(), 0);
}

// The replies of a whole pipelined check glued into one read, and split in
// two at every byte: the same rows and stored texts. (One command at a time,
// a reply that comes before its command is a reply to nothing.)
TEST_F(CheckSessionTest, RepliesGluedOrSplitAtEveryByteGiveTheSameRows) {
    const auto full = Join({Logon(), Mailbox(3)});
    std::vector<std::string> head(full.begin(), full.end() - 6);  // up to the listing
    std::string replies;
    std::vector<std::string> tops;
    for (std::size_t i = full.size() - 6; i < full.size(); i += 2) {
        tops.push_back(full[i]);
        replies += full[i + 1].substr(3);
    }
    for (const auto c : {test::Conversation::kPipelined}) {
        for (std::size_t cut = 0; cut < replies.size(); ++cut) {
            SCOPED_TRACE(std::string(test::ConversationName(c)) + " cut at " + std::to_string(cut));
            auto script = Join({head, tops, {"S: " + replies.substr(0, cut)}});
            script.push_back("S: " + replies.substr(cut));
            table_.ClearRows();
            table_.ClearSlots();
            conversation_ = c;
            Start(script);
            ASSERT_EQ(session_->Check(), CheckOutcome::kCompleted);
            EXPECT_EQ(connection_->Writes(), connection_->ExpectedWrites());
            EXPECT_EQ(Captions(), Users(1, 3));
            EXPECT_EQ(table_.Slot(3), "\r\nFrom: user3@mail.test\r\nSubject: s3\r\n\r\nbody\r\n.\r\n");
        }
    }
}

TEST_F(CheckSessionTest, HostileContentStillGivesRows) {
    const std::string megabyte(1 << 20, 'x');
    Start(Join({Logon(),
                {"C: STAT\r\n", "S: +OK 1 1\r\n", "C: LAST\r\n", "S: +OK 0\r\n", kListCommand,
                 "S: +OK\r\n1 1048600\r\n.\r\n", kTop1,
                 "S: +OK\r\nSubject: " + megabyte + "\r\nFrom: a" + std::string(1, '\0') +
                     "b@c\r\n\r\n" + std::string(3, '\0') + "\r\n.\r\n"}}));
    EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ASSERT_EQ(table_.RowCount(), 1);
    EXPECT_EQ(table_.Row(0).subItems[kSubject], std::string(kMaxScannedLine - 9, 'x'));
    EXPECT_EQ(table_.Row(0).caption, std::string("a\0b@c", 5));
    EXPECT_EQ(table_.Row(0).subItems[kSize], "1048600");
}

TEST_F(CheckSessionTest, ReplyWithoutEndIsRefusedNotAwaitedForever) {
    std::vector<std::string> script = Join({Logon(), MailboxUpTo(1, 6), {kTop1, "S: +OK\r\n"}});
    for (int i = 0; i < 20; ++i) script.push_back("S: " + std::string(1000, 'y') + "\r\n");
    script.push_back("H");
    Start(script);
    client_->SetMaxReplyBytes(8192);
    EXPECT_EQ(session_->Check(), CheckOutcome::kAbandoned);
    EXPECT_EQ(Captions(), std::vector<std::string>{});
    EXPECT_EQ(LastStatus(), "Reply too long.");
    EXPECT_FALSE(client_->Connected());
}

TEST_F(CheckSessionTest, ListsNoMessagePastTheTable) {
    // More messages than 16 bits count, too.
    const int total = 70000;
    auto script = Join({Logon(), Mailbox(total)});
    // No TOP for the messages the table cannot hold.
    script.resize(Logon().size() + 6 + 2 * static_cast<std::size_t>(kMaxMessages));
    Start(script);
    EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ExpectWritesAsScripted();
    EXPECT_EQ(view_.Only("max:"), std::vector<std::string>{"max:" + std::to_string(kMaxMessages)});
    EXPECT_EQ(LastStatus(),
              "You have 70000 new msg(s) of 70000 (only the first 20480 are listed)");
    ASSERT_EQ(table_.RowCount(), kMaxMessages);
    EXPECT_EQ(table_.Row(kMaxMessages - 1).caption, "user20480@mail.test");
    EXPECT_NE(table_.Slot(kMaxMessages), "");
}

// Commands run from the window's message processing in the middle of a check.
TEST_F(CheckSessionTest, CloseDuringAWaitStopsTheCheckWithoutWritingMore) {
    auto script = Join({Logon(),
                        MailboxUpTo(2, 8),
                        {"C: TOP 2 15\r\n", "P: 400", "S: +OK\r\nFrom: late@x\r\n.\r\n",
                         "C: QUIT\r\n", "S: +OK\r\n"}});
    Start(script);
    bool closed = false;
    view_.onPump = [&] {
        // The client is waiting for the reply to TOP 2: the window closes.
        if (!closed && connection_->EmptyReadyTests() > 0) {
            closed = true;
            client_->Quit();
        }
    };
    EXPECT_EQ(session_->Check(), CheckOutcome::kStopped);
    ExpectWritesAsScripted();
    EXPECT_TRUE(closed);
    EXPECT_EQ(table_.RowCount(), 0);
    EXPECT_EQ(table_.Slot(2), "");
    EXPECT_EQ(LastStatus(), "");
}

// One command at a time, but TOP 2 went out as soon as TOP 1's reply was
// whole: a stop between them reads its reply, makes no row of it, and sends
// nothing more before the QUIT.
TEST_F(CheckSessionTest, CloseBetweenCommandsStopsTheCheck) {
    Start(Join({Logon(), MailboxUpTo(2, 10), {"C: QUIT\r\n", "S: +OK\r\n"}}));
    bool closed = false;
    view_.onPump = [&] {
        if (!closed && table_.RowCount() == 1) {
            closed = true;
            client_->Quit();
        }
    };
    EXPECT_EQ(session_->Check(), CheckOutcome::kStopped);
    ExpectWritesAsScripted();
    EXPECT_EQ(table_.RowCount(), 0);
}

// The view is let in at once after the last row (a window shows the last
// rows then), before the check goes on to its bookkeeping and its end.
TEST_F(CheckSessionTest, TheViewIsLetInAtOnceAfterTheLastRow) {
    Start(Join({Logon(), Mailbox(2)}));
    EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
    std::vector<std::string> progress;
    for (const std::string& e : view_.events)
        if (e == "pump-now" || e.rfind("progress:", 0) == 0) progress.push_back(e);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(progress.end() - 3, progress.end()),
              (std::vector<std::string>{"progress:2", "pump-now", "progress:0"}));
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "pump-now"), 1);
}

TEST_F(CheckSessionTest, StopRequestEndsWithQuit) {
    // No TOP 3: the stop comes after TOP 2 went out.
    Start(Join({Logon(), MailboxUpTo(3, 10), {"C: QUIT\r\n", "S: +OK\r\n"}}));
    view_.onPump = [&] {
        if (table_.RowCount() == 1) session_->RequestStop();
    };
    EXPECT_EQ(session_->Check(), CheckOutcome::kStopped);
    ExpectWritesAsScripted();
    EXPECT_FALSE(client_->Connected());
    EXPECT_EQ(LastStatus(), "");
}

// A server that falls silent is not waited out once the user stops: the check
// ends at once, QUIT written without waiting for its answer, and no box.
TEST_F(CheckSessionTest, StopDuringASilentWaitEndsAtOnce) {
    for (const char* silentAfter : {"greeting", "STAT"}) {
        SCOPED_TRACE(silentAfter);
        const bool atGreeting = std::string(silentAfter) == "greeting";
        Start(atGreeting ? std::vector<std::string>{"H", "C: QUIT\r\n"}
                         : Join({Logon(), {"C: STAT\r\n", "H", "C: QUIT\r\n"}}));
        view_.events.clear();
        view_.onPump = [&] {
            if (connection_->EmptyReadyTests() > 2) session_->StopNow();
        };
        EXPECT_EQ(session_->Check(), CheckOutcome::kStopped);
        view_.onPump = nullptr;
        ExpectWritesAsScripted();
        EXPECT_FALSE(client_->Connected());
        EXPECT_TRUE(view_.Only("error:").empty());
        EXPECT_TRUE(view_.Only("message:").empty());
        EXPECT_EQ(LastStatus(), "");
    }
}

TEST_F(CheckSessionTest, SecondCheckAndDeleteDuringACheckAreRefused) {
    Start(Join({Logon(), Mailbox(2)}));
    filter_.useFilter = true;
    filter_.SetEntries({"user"});  // every row ticked, so a delete would have work
    std::vector<CheckOutcome> nested;
    std::vector<std::vector<int>> deletes;
    view_.onPump = [&] {
        if (table_.RowCount() == 2 && nested.empty()) {
            table_.SetChecked(0, true);
            nested.push_back(session_->Check());
            deletes.push_back(actions_->DeleteTicked());
        }
    };
    EXPECT_EQ(session_->Check(), CheckOutcome::kCompleted);
    ExpectWritesAsScripted();
    EXPECT_EQ(nested, std::vector<CheckOutcome>{CheckOutcome::kBusy});
    EXPECT_EQ(deletes, std::vector<std::vector<int>>{{}});
    EXPECT_EQ(table_.RowCount(), 2);
}

TEST_F(CheckSessionTest, FailingQuitOnAbandonIsShownNotThrown) {
    Start(Join({Logon(), {"C: STAT\r\n", "P: 200", "S: +OK many 1\r\n"}}));
    view_.onPump = [&] { connection_->FailWrites(true); };
    EXPECT_EQ(session_->Check(), CheckOutcome::kAbandoned);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"error:Write failed"});
    EXPECT_EQ(LastStatus(), "The check was abandoned: 'many' is not a valid integer value.");
}

}  // namespace
}  // namespace skarrow
