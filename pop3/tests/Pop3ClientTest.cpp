// Pop3Client against a scripted connection: the exact bytes sent, the replies
// as they arrive in reads, refusals and a vanishing server at every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeConnection.h"
#include "pop3/Pop3Texts.h"
#include "pop3/Pop3Client.h"

namespace skarrow {
namespace {

using testsupport::FakeConnection;
using Lines = std::vector<std::string>;

// The CAPA that follows every greeting, for scripts about something else: a
// server that does not know it. A script that speaks of CAPA, or whose
// greeting is not one plain "+OK" line, is taken as it is.
Lines WithCapa(Lines script) {
    const bool speaksOfCapa =
        std::find(script.begin(), script.end(), "C: CAPA\r\n") != script.end();
    if (speaksOfCapa || script.empty()) return script;
    const std::string& greeting = script.front();
    const bool oneLine = greeting.rfind("S: +OK", 0) == 0 && greeting.ends_with("\r\n") &&
                         greeting.find('\n') == greeting.size() - 1;
    if (oneLine) script.insert(script.begin() + 1, {"C: CAPA\r\n", "S: -ERR unknown\r\n"});
    return script;
}

// One client over one scripted connection, with every event, and every
// command's error report, written to a log.
struct Session {
    explicit Session(const Lines& script) {
        auto connection = std::make_unique<FakeConnection>(WithCapa(script));
        fake = connection.get();
        client = std::make_unique<Pop3Client>(std::move(connection));
        options.host = "10.1.1.1";
        options.user = "bob";
        options.password = "pw";
        client->OnConnect = [this](Pop3Client& c) {
            log.push_back(std::string("connect") + (c.Connected() ? "" : " closed"));
        };
        client->OnQuit = [this](Pop3Client& c) {
            log.push_back(std::string("quit") + (c.Connected() ? " connected" : ""));
        };
        client->OnDelete = [this](Pop3Client&, std::uint16_t id) {
            log.push_back("delete " + std::to_string(id));
        };
        // A client that waits on a script that has nothing more to give fails
        // the test instead of hanging it.
        client->ProcessMessages = [this] {
            if (onWait) onWait();
            if (++waits > 100) throw std::runtime_error("waited for a reply that never comes");
        };
    }

    // The client's commands, each logging the error report that ended it.
    Pop3Result Note(Pop3Result result) {
        if (result.code != 0) {
            log.push_back("error " + std::to_string(result.code) + " " + result.text +
                          (client->Failed() ? "" : " not failed"));
        }
        return result;
    }
    Pop3Result Connect() { return Note(client->Connect(options)); }
    Pop3Result Login() { return Note(client->Login()); }
    Pop3Result Stat() { return Note(client->Stat()); }
    Pop3Result List(std::string& text) { return Note(client->List(text)); }
    Pop3Result Top(std::uint16_t n, int lines, std::string& text) {
        return Note(client->Top(n, lines, text));
    }
    Pop3Result Dele(std::uint16_t n) { return Note(client->Dele(n)); }
    Pop3Result Quit() { return Note(client->Quit()); }
    Pop3Result VerifyQuiet() { return Note(client->VerifyQuiet()); }
    void PlanTops(std::uint16_t last) { client->PlanTops(last); }
    bool Connected() const { return client->Connected(); }
    bool Failed() const { return client->Failed(); }
    bool Pipelining() const { return client->Pipelining(); }
    std::uint32_t MsgCount() const { return client->MsgCount(); }
    std::uint32_t NewCount() const { return client->NewCount(); }
    const std::string& ReplyText() const { return client->ReplyText(); }

    ConnectOptions options;
    FakeConnection* fake = nullptr;
    std::unique_ptr<Pop3Client> client;
    Lines log;
    int waits = 0;
    std::function<void()> onWait;
};

const Lines kLoggedOn = {"S: +OK ready\r\n", "C: USER bob\r\n", "S: +OK\r\n", "C: PASS pw\r\n",
                         "S: +OK logged in\r\n"};
// Logged on to a server whose capabilities, asked before logon, list PIPELINING.
const Lines kLoggedOnPipelining = {"S: +OK ready\r\n",     "C: CAPA\r\n",
                                   "S: +OK\r\nTOP\r\nPIPELINING\r\n.\r\n",
                                   "C: USER bob\r\n",      "S: +OK\r\n",
                                   "C: PASS pw\r\n",       "S: +OK logged in\r\n"};

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Pop3Client, StartsClosed) {
    Pop3Client client(std::make_unique<FakeConnection>());
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.Failed());
    EXPECT_EQ(client.MsgCount(), 0);
}

TEST(Pop3Client, WholeSessionSendsExactlyTheseBytes) {
    Session s(Join(kLoggedOn, {
                                  "C: STAT\r\n",
                                  "S: +OK 2 320\r\n",
                                  "C: LAST\r\n",
                                  "S: +OK 1\r\n",
                                  "C: LIST\r\n",
                                  "S: +OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n",
                                  "C: TOP 1 15\r\n",
                                  "S: +OK\r\nSubject: a\r\n\r\n..dot\r\n.\r\n",
                                  "C: TOP 2 15\r\n",
                                  "S: +OK\r\nSubject: b\r\n\r\n.\r\n",
                                  "C: DELE 2\r\n",
                                  "S: +OK marked\r\n",
                                  "C: QUIT\r\n",
                                  "S: +OK bye\r\n",
                              }));
    Session& c = s;
    s.Connect();
    EXPECT_FALSE(c.Failed());
    EXPECT_TRUE(c.Connected());
    ASSERT_TRUE(c.Login());
    EXPECT_TRUE(c.Stat());
    EXPECT_EQ(c.NewCount(), 1);
    EXPECT_EQ(c.MsgCount(), 2);
    std::string text;
    c.List(text);
    EXPECT_EQ(text, "\n1 120\r\n2 200\r\n.\r\n");
    c.Top(1, 15, text);
    EXPECT_EQ(text, "\nSubject: a\r\n\r\n..dot\r\n.\r\n");  // stuffed dots stay doubled
    c.Top(2, 15, text);
    EXPECT_EQ(text, "\nSubject: b\r\n\r\n.\r\n");
    c.Dele(2);
    EXPECT_EQ(c.MsgCount(), 1);
    c.Quit();
    EXPECT_FALSE(c.Connected());

    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    EXPECT_TRUE(s.fake->Drained());
    EXPECT_EQ(s.log, (Lines{"connect", "delete 2", "quit"}));
    ASSERT_EQ(s.fake->Opens().size(), 1u);
    EXPECT_EQ(s.fake->Opens()[0].port, 110);
}

// The check session's order of calls, stopping where the session closes.
struct CheckOutcome {
    bool login = false;
    int stat = -1;
    std::string list = "unset";
    std::string top = "unset";
};

CheckOutcome RunCheck(Session& c) {
    CheckOutcome out;
    c.Connect();
    if (c.Failed() || !c.Connected()) return out;
    out.login = static_cast<bool>(c.Login());
    if (!c.Connected()) return out;
    c.Stat();
    out.stat = static_cast<int>(c.NewCount());
    if (!c.Connected()) return out;
    c.List(out.list);
    if (!c.Connected()) return out;
    c.Top(1, 5, out.top);
    if (!c.Connected()) return out;
    c.Dele(1);
    if (!c.Connected()) return out;
    c.Quit();
    return out;
}

struct EndCase {
    const char* name;
    Lines script;
    int code;
    const char* message;
};

// Every step refused, and every step met by a server that closes: each ends
// the session through the error report, OnQuit before the command returns.
class SessionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(SessionEnd, ClosesAndReportsItsCode) {
    const EndCase& e = GetParam();
    Session s(e.script);
    const CheckOutcome out = RunCheck(s);
    EXPECT_FALSE(s.client->Connected());
    EXPECT_TRUE(s.client->Failed());
    ASSERT_GE(s.log.size(), 2u);
    EXPECT_EQ(s.log[s.log.size() - 2], "quit");
    EXPECT_EQ(s.log.back(), "error " + std::to_string(e.code) + " " + e.message);
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "quit"), 1);
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    switch (e.code) {
        case 2001:
            EXPECT_FALSE(out.login);
            break;
        case 2006:
            EXPECT_EQ(out.stat, 0);
            break;
        case 2005:
            EXPECT_EQ(out.top == "unset" ? out.list : out.top, "");
            break;
        default:
            break;
    }
    // Nothing more can go out on the closed session.
    EXPECT_EQ(s.Dele(1).error, Pop3Error::kNotConnected);
    s.Quit();
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
}

const Lines kToList =
    Join(kLoggedOn, {"C: STAT\r\n", "S: +OK 1 10\r\n", "C: LAST\r\n", "S: +OK 0\r\n"});
const Lines kToTop = Join(kToList, {"C: LIST\r\n", "S: +OK\r\n1 10\r\n.\r\n"});
const Lines kToDele = Join(kToTop, {"C: TOP 1 5\r\n", "S: +OK\r\nA: b\r\n\r\n.\r\n"});
const Lines kToQuit = Join(kToDele, {"C: DELE 1\r\n", "S: +OK\r\n"});
constexpr char kGone[] = "Connection closed by the server.";
constexpr char kUnasked[] =
    "The server sent more than was asked for; the session was ended and nothing was deleted.";

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SessionEnd,
    ::testing::Values(
        EndCase{"GreetingRefused", {"S: -ERR go away\r\n"}, 2000, "go away"},
        EndCase{"UserRefused", {"S: +OK\r\n", "C: USER bob\r\n", "S: -ERR who?\r\n"}, 2001, "who?"},
        EndCase{"PassRefused",
                {"S: +OK\r\n", "C: USER bob\r\n", "S: +OK\r\n", "C: PASS pw\r\n",
                 "S: -ERR [AUTH] Authentication failed.\r\n"},
                2001,
                "[AUTH] Authentication failed."},
        EndCase{"StatRefused", Join(kLoggedOn, {"C: STAT\r\n", "S: -ERR no\r\n"}), 2006, "no"},
        EndCase{"ListRefused", Join(kToList, {"C: LIST\r\n", "S: -ERR busy\r\n"}), 2005, "busy"},
        EndCase{"TopRefused", Join(kToTop, {"C: TOP 1 5\r\n", "S: -ERR gone\r\n"}), 2005, "gone"},
        EndCase{"DeleRefused", Join(kToDele, {"C: DELE 1\r\n", "S: -ERR deleted\r\n"}), 2003,
                "deleted"},
        EndCase{"QuitRefused", Join(kToQuit, {"C: QUIT\r\n", "S: -ERR not now\r\n"}), 2002,
                "not now"},
        EndCase{"ClosedBeforeGreeting", {"X"}, 2000, kGone},
        EndCase{"ClosedAfterCapa", {"S: +OK\r\n", "C: CAPA\r\n", "X"}, 2007, kGone},
        EndCase{"ClosedMidCapa", {"S: +OK\r\n", "C: CAPA\r\n", "S: +OK\r\nTOP\r\n", "X"}, 2007,
                kGone},
        EndCase{"ClosedAfterUser", {"S: +OK\r\n", "C: USER bob\r\n", "X"}, 2001, kGone},
        EndCase{"ClosedAfterStat", Join(kLoggedOn, {"C: STAT\r\n", "X"}), 2006, kGone},
        EndCase{"ClosedAfterLast",
                Join(kLoggedOn, {"C: STAT\r\n", "S: +OK 1 10\r\n", "C: LAST\r\n", "X"}), 2006,
                kGone},
        EndCase{"ClosedMidListing", Join(kToList, {"C: LIST\r\n", "S: +OK\r\n1 1", "X"}), 2005,
                kGone},
        EndCase{"ClosedMidTop",
                Join(kToTop, {"C: TOP 1 5\r\n", "S: +OK\r\nA: b\r\n", "S: \r\n.\r", "X"}), 2005,
                kGone},
        EndCase{"ClosedAfterDele", Join(kToDele, {"C: DELE 1\r\n", "X"}), 2003, kGone},
        EndCase{"ClosedAfterQuit", Join(kToQuit, {"C: QUIT\r\n", "X"}), 2002, kGone},
        // Bytes no command asked for end the session before the next command
        // goes out, whether they come with a reply or after it.
        EndCase{"ExtraAfterTheGreeting", {"S: +OK\r\n+OK\r\n"}, 2007, kUnasked},
        EndCase{"ExtraAfterPass", Join(kLoggedOn, {"S: +OK\r\n"}), 2006, kUnasked},
        EndCase{"ExtraWithTheListing",
                Join(kToList, {"C: LIST\r\n", "S: +OK\r\n1 10\r\n.\r\n+OK\r\n"}), 2005,
                kUnasked},
        EndCase{"TopAnsweredTwiceInOneRead",
                Join(kToTop, {"C: TOP 1 5\r\n", "S: +OK\r\nA: b\r\n\r\n.\r\n+OK\r\nA: b\r\n\r\n.\r\n"}),
                2005, kUnasked},
        EndCase{"TopAnsweredTwice", Join(kToDele, {"S: +OK\r\nA: b\r\n\r\n.\r\n"}), 2003, kUnasked},
        EndCase{"ExtraAfterDele", Join(kToQuit, {"S: -ERR\r\n"}), 2002, kUnasked}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST(Pop3Client, ServerGoneBeforeACommandSendsNothingMore) {
    // The peer closes while the session sits idle; the next command finds it.
    Session s(Join(kLoggedOn, {"X"}));
    ASSERT_TRUE((s.Connect(), s.Login()));
    ASSERT_TRUE(s.client->Connected());  // not noticed until a command
    // Let the fake see the close, as a socket does when it next looks.
    s.fake->WaitReadable(0);
    std::string text = "old";
    s.Top(1, 5, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.log, (Lines{"connect", "quit", std::string("error 2005 ") + kGone}));
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
}

TEST(Pop3Client, ConnectFailureFiresOnlyOnQuit) {
    Session s({});
    s.fake->FailOpen();
    s.Connect();
    EXPECT_TRUE(s.client->Failed());
    EXPECT_FALSE(s.client->Connected());
    EXPECT_EQ(s.log, (Lines{"quit"}));
    EXPECT_TRUE(s.fake->Writes().empty());
}

TEST(Pop3Client, ReplyJudgedOnlyByLeadingMinusErr) {
    struct Case {
        std::string reply;
        bool failed;
        std::string text;
    };
    const Case cases[] = {
        {"+OK 2 320\r\n", false, "2 320"},
        {"-ERR no such message\r\n", true, "no such message"},
        {"-ERRx\r\n", true, "x"},
        {"-err lower case\r\n", false, "lower case"},
        {"OK fine\r\n", false, "ine"},
        {" -ERR\r\n", false, "R"},
        {"+OK\r\n", false, ""},
        {"+OK  padded \t\r\n", false, "padded"},
        {"\t+OK x\r\n", false, "x"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("reply '" + k.reply + "'");
        Lines script = {"S: " + k.reply};
        if (!k.failed) script.insert(script.end(), {"C: CAPA\r\n", "S: -ERR\r\n"});
        Session s(script);
        const Pop3Result connected = s.Connect();
        EXPECT_EQ(connected.error, k.failed ? Pop3Error::kRefused : Pop3Error::kNone);
        EXPECT_EQ(s.client->Failed(), k.failed);
        EXPECT_EQ(s.client->Connected(), !k.failed);
        EXPECT_EQ(k.failed ? connected.text : s.client->Greeting(), k.text);
        EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    }
}

TEST(Pop3Client, StatAndLastConversions) {
    struct Case {
        std::string stat;
        std::string last;
        bool convertError;
        int result;
        int msgCount;
    };
    const Case cases[] = {
        {"+OK 2 320", "+OK 1", false, 1, 2},   {"+OK 5 100", "+OK 3 seen", false, 2, 5},
        {"+OK 5 100", "+OK 0", false, 5, 5},   {"+OK 65535 1", "+OK 0", false, 65535, 65535},
        // A mailbox past 16 bits is counted all the same.
        {"+OK 70000 1", "+OK 2", false, 69998, 70000},
        // LAST past the count: no message is new.
        {"+OK 2 1", "+OK 3", false, 0, 2},     {"+OK 3 1", "+OK 65535", false, 0, 3},
        {"+OK 5", "+OK 0", true, 0, 0},         // no blank after the count
        {"+OK x 1", "+OK 0", true, 0, 0},      {"+OK 99999999999 1", "+OK 0", true, 0, 0},
        {"+OK -1 1", "+OK 0", true, 0, 0},     {"+OK 5 100", "+OK abc", true, 0, 5},
        {"+OK 5 100", "+OK", true, 0, 5},      {"+OK 5 100", "+OK -1", true, 0, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stat + " / " + k.last);
        Session s(Join(kLoggedOn, {"C: STAT\r\n", "S: " + k.stat + "\r\n", "C: LAST\r\n",
                                   "S: " + k.last + "\r\n"}));
        s.Connect();
        ASSERT_TRUE(s.Login());
        if (k.convertError) {
            EXPECT_EQ(s.Stat().error, Pop3Error::kBadNumber);
        } else {
            EXPECT_TRUE(s.Stat());
            EXPECT_EQ(static_cast<long long>(s.NewCount()), k.result);
        }
        EXPECT_EQ(static_cast<long long>(s.client->MsgCount()), k.msgCount);
        EXPECT_TRUE(s.client->Connected());
    }
}

TEST(Pop3Client, RefusedLastKeepsTheSessionUsable) {
    Session s(Join(kLoggedOn, {"C: STAT\r\n", "S: +OK 5 500\r\n", "C: LAST\r\n",
                               "S: -ERR Unknown command: LAST\r\n", "C: LIST\r\n",
                               "S: +OK\r\n1 100\r\n.\r\n"}));
    s.Connect();
    ASSERT_TRUE(s.Login());
    EXPECT_TRUE(s.Stat());
    EXPECT_EQ(s.NewCount(), 0);
    EXPECT_EQ(s.client->MsgCount(), 5);
    EXPECT_TRUE(s.client->Failed());
    EXPECT_TRUE(s.client->Connected());
    std::string text;
    s.List(text);
    EXPECT_EQ(text, "\n1 100\r\n.\r\n");
    EXPECT_FALSE(s.client->Failed());
    EXPECT_EQ(s.log, (Lines{"connect"}));
}

// A reply is taken as lines, not as what one read returns: a status line split
// over reads is joined, empty reads are no reply, and what follows a reply
// waits for the next command.
TEST(Pop3Client, StatusLineSplitAtEveryByteIsJoined) {
    const std::string stat = "+OK 2 320\r\n";
    for (std::size_t i = 1; i < stat.size(); ++i) {
        SCOPED_TRACE("split at " + std::to_string(i));
        Session s(Join(kLoggedOn, {"C: STAT\r\n", "S: " + stat.substr(0, i), "S:",
                                   "S: " + stat.substr(i), "C: LAST\r\n", "S: +OK 1\r\n"}));
        s.Connect();
        ASSERT_TRUE(s.Login());
        EXPECT_TRUE(s.Stat());
        EXPECT_EQ(s.NewCount(), 1);
        EXPECT_EQ(s.client->MsgCount(), 2);
        EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    }
}

TEST(Pop3Client, RepliesAheadOfTheirCommandsAreNeverTakenForThem) {
    // The greeting, USER's and PASS's replies arrive in one read: the server
    // answered what it was not asked yet, and USER never goes out.
    Session s({"S: +OK hi\r\n+OK\r\n-ERR x\r\n"});
    const Pop3Result connected = s.Connect();
    EXPECT_EQ(s.client->Greeting(), "hi");
    EXPECT_EQ(connected.error, Pop3Error::kUnasked);
    EXPECT_TRUE(connected.ConnectionLost());
    EXPECT_EQ(s.log, (Lines{"connect", "quit", std::string("error 2007 ") + kUnasked}));
    EXPECT_TRUE(s.fake->Writes().empty());

    // TOP 2's reply with TOP 1's, before TOP 2 was sent: found as soon as
    // TOP 1's reply is whole, and that text is not handed out either.
    Session t({"S: +OK\r\n", "C: TOP 1 0\r\n", "S: +OK\r\nA\r\n.\r\n+OK\r\nB\r\n.\r\n"});
    t.Connect();
    std::string text = "old";
    t.Top(1, 0, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(t.fake->Writes(), t.fake->ExpectedWrites());
    EXPECT_EQ(t.log, (Lines{"connect", "quit", std::string("error 2005 ") + kUnasked}));
}

// An extra reply that comes while the session idles (after a check, before a
// delete) is found before the next command is written.
TEST(Pop3Client, ExtraReplyArrivingLateIsFoundBeforeTheNextCommand) {
    Session s(Join(kToDele, {"P: 200", "S: +OK\r\nA: b\r\n\r\n.\r\n"}));
    s.onWait = [&] { s.fake->WaitReadable(200); };
    RunCheck(s);
    // Dele let the window run first: the idle time in which the bytes came.
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    EXPECT_EQ(s.log, (Lines{"connect", "quit", std::string("error 2003 ") + kUnasked}));

    // Found by the check's own look once its replies are all in.
    Session t(Join(kToDele, {"S: +OK\r\n"}));
    Session& c = t;
    t.Connect();
    ASSERT_TRUE(c.Login());
    c.Stat();
    std::string text;
    c.List(text);
    c.Top(1, 5, text);
    EXPECT_FALSE(c.VerifyQuiet());
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(t.log.back(), std::string("error 2008 ") + kUnasked);
    EXPECT_EQ(t.fake->Writes(), t.fake->ExpectedWrites());

    Session u(kToDele);
    u.Connect();
    ASSERT_TRUE(u.Login());
    u.Stat();
    u.List(text);
    u.Top(1, 5, text);
    EXPECT_TRUE(u.VerifyQuiet());
    EXPECT_TRUE(u.client->Connected());
}

// With commands in flight, replies are matched in order; a reply more than
// the commands sent is found once the last one due has been read, and the
// DELE that would go to a shifted message is never written.
TEST(Pop3Client, PipelinedRepliesBeyondThoseDueEndTheSession) {
    const Lines toTops =
        Join(kLoggedOnPipelining, {"C: STAT\r\n", "S: +OK 2 20\r\n", "C: LAST\r\n",
                                   "S: +OK 0\r\n", "C: TOP 1 5\r\n", "C: TOP 2 5\r\n"});
    const std::string a = "+OK\r\nA: 1\r\n\r\n.\r\n";
    const std::string b = "+OK\r\nB: 2\r\n\r\n.\r\n";
    struct Case {
        const char* name;
        Lines replies;
    };
    const Case cases[] = {
        {"TOP 1 answered twice", {"S: " + a, "S: " + a, "S: " + b}},
        {"TOP 1 answered twice in one read", {"S: " + a + a + b}},
        {"an extra reply after the last", {"S: " + a, "S: " + b, "S: +OK\r\n"}},
        {"an extra reply glued to the last", {"S: " + a, "S: " + b + "+OK\r\n"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Session s(Join(toTops, k.replies));
        Session& c = s;
        s.Connect();
        ASSERT_TRUE(c.Login());
        ASSERT_TRUE(c.Pipelining());
        EXPECT_TRUE(c.Stat());
        EXPECT_EQ(c.NewCount(), 2u);
        c.PlanTops(2);
        std::string text;
        c.Top(1, 5, text);
        c.Top(2, 5, text);
        if (c.Connected()) c.Dele(2);
        EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
        EXPECT_FALSE(c.Connected());
        EXPECT_EQ(s.log.back().substr(11), kUnasked);
    }
}

// Commands sent ahead go out together: the window is filled in one write, and
// filled again in one write once half of it has been answered.
TEST(Pop3Client, PipelinedCommandsGoOutInBatches) {
    auto reply = [](int n) { return "S: +OK\r\nN: " + std::to_string(n) + "\r\n.\r\n"; };
    Lines script = kLoggedOnPipelining;
    for (int n = 1; n <= 4; ++n) script.push_back("C: TOP " + std::to_string(n) + " 5\r\n");
    script = Join(script, {reply(1), reply(2), "C: TOP 5 5\r\n", "C: TOP 6 5\r\n"});
    for (int n = 3; n <= 6; ++n) script.push_back(reply(n));
    Session s(script);
    Pop3Client& c = *s.client;
    c.SetPipelineWindow(4, 1u << 20);
    s.Connect();
    ASSERT_TRUE(c.Login());
    ASSERT_TRUE(c.Pipelining());
    c.PlanTops(6);
    for (int n = 1; n <= 6; ++n) {
        std::string text;
        c.Top(static_cast<std::uint16_t>(n), 5, text);
        EXPECT_EQ(text, "\nN: " + std::to_string(n) + "\r\n.\r\n");
    }
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    // CAPA, USER, PASS, then TOP 1 to 4 together and TOP 5 and 6 together.
    EXPECT_EQ(s.fake->WriteCalls(), 5);
    EXPECT_TRUE(c.Connected());
}

// A multi-line reply comes out the same wherever the reads split it.
TEST(Pop3Client, MultiLineReplySplitAtEveryPairOfPoints) {
    const std::string reply = "+OK 2\r\n1 1205\r\n..2 3410\r\n.\r\n";
    const std::string text = "\n1 1205\r\n..2 3410\r\n.\r\n";
    for (std::size_t i = 1; i < reply.size(); ++i) {
        for (std::size_t j = i; j < reply.size(); ++j) {
            SCOPED_TRACE("split at " + std::to_string(i) + " and " + std::to_string(j));
            Lines script = {"S: +OK\r\n", "C: LIST\r\n", "S: " + reply.substr(0, i)};
            if (j > i) script.push_back("S: " + reply.substr(i, j - i));
            script.push_back("S: " + reply.substr(j));
            Session s(script);
            s.Connect();
            std::string got;
            s.List(got);
            EXPECT_EQ(got, text);
            EXPECT_TRUE(s.fake->Drained());
            EXPECT_TRUE(s.client->Connected());
        }
    }
}

TEST(Pop3Client, MultiLineReplyEdges) {
    struct Case {
        const char* name;
        Lines chunks;
        std::string text;
    };
    const Case cases[] = {
        {"empty listing completes at once", {"S: +OK\r\n.\r\n"}, "\n.\r\n"},
        {"empty listing after a status text", {"S: +OK 0 messages\r\n.\r\n"}, "\n.\r\n"},
        {"a lone LF before '.' is no terminator",
         {"S: +OK\r\nA\n.\r\n.\r\n"},
         "\nA\n.\r\n.\r\n"},
        {"a line '.x' is no terminator", {"S: +OK\r\n.x\r\n", "S: .\r\n"}, "\n.x\r\n.\r\n"},
        {"'-ERR' inside the collection is data",
         {"S: +OK\r\n", "S: -ERR\r\n", "S: .\r\n"},
         "\n-ERR\r\n.\r\n"},
        {"empty reads in between", {"S: +OK\r\nA", "S:", "S: \r\n.\r\n"}, "\nA\r\n.\r\n"},
        {"longer than one read",
         {"S: +OK\r\n" + std::string(3000, 'x') + "\r\n.\r\n"},
         "\n" + std::string(3000, 'x') + "\r\n.\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Session s(Join({"S: +OK\r\n", "C: TOP 3 0\r\n"}, k.chunks));
        s.Connect();
        std::string text;
        s.Top(3, 0, text);
        EXPECT_EQ(text, k.text);
        EXPECT_TRUE(s.fake->Drained());
        EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    }
}

TEST(Pop3Client, ReplyWithoutEndIsCutAtTheBound) {
    Lines script = {"S: +OK\r\n", "C: LIST\r\n", "S: +OK\r\n"};
    for (int i = 0; i < 50; ++i) script.push_back("S: 1 100\r\n");
    Session s(script);
    s.client->SetMaxReplyBytes(64);
    s.Connect();
    std::string text = "old";
    s.List(text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(s.client->Connected());
    EXPECT_EQ(s.log, (Lines{"connect", "quit", "error 2005 Reply too long."}));
    EXPECT_FALSE(s.fake->Drained());  // stopped reading at the bound
}

TEST(Pop3Client, HostTestAndPort) {
    struct Case {
        std::string host;
        bool isAddress;
    };
    const Case cases[] = {
        {"10.1.1.1", true},   {"1.2.3.254", true}, {"192.168.0.1", false},
        {"1.2.3.255", false}, {"mail", false},     {"1.2.3", false},
        {"1.2.3.4.5", false}, {"1..3.4", false},   {"1.2.3.4.", false},
        {"a.b.c.d", false},   {"", false},         {"pop.example.org", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("host '" + k.host + "'");
        Session s({"S: +OK\r\n"});
        s.options.host = k.host;
        s.Connect();
        ASSERT_EQ(s.fake->Opens().size(), 1u);
        EXPECT_EQ(s.fake->Opens()[0].host, k.host);
        EXPECT_EQ(s.fake->Opens()[0].isAddress, k.isAddress);
    }
    for (const int port : {0, -1, 65536, 70000}) {
        SCOPED_TRACE("port " + std::to_string(port));
        Session s({"S: +OK\r\n"});
        s.options.port = port;
        EXPECT_EQ(s.Connect().error, Pop3Error::kBadNumber);
        EXPECT_TRUE(s.fake->Opens().empty());
        EXPECT_TRUE(s.log.empty());
    }
    Session s({"S: +OK\r\n"});
    s.options.port = 1110;
    s.Connect();
    ASSERT_EQ(s.fake->Opens().size(), 1u);
    EXPECT_EQ(s.fake->Opens()[0].port, 1110);
}

TEST(Pop3Client, ClosedSessionRefusesAndSendsNothing) {
    Session s({});
    Session& c = s;
    std::string text = "kept";
    auto refusal = [](const Pop3Result& r) {
        if (r) return std::string("ok");
        return (r.error == Pop3Error::kNotConnected ? "not connected: " : "other: ") + r.text;
    };
    EXPECT_EQ(refusal(c.Login()), "not connected: Invalid Op. Not connected.");
    EXPECT_EQ(refusal(c.List(text)), "not connected: Not connected.");
    EXPECT_EQ(refusal(c.Top(1, 5, text)), "not connected: Not connected.");
    EXPECT_EQ(refusal(c.Dele(1)), "not connected: Not connected.");
    EXPECT_EQ(refusal(c.Stat()), "not connected: Not connected.");
    EXPECT_EQ(refusal(c.VerifyQuiet()), "not connected: Not connected.");
    EXPECT_EQ(refusal(c.Quit()), "ok");
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(s.fake->Writes().empty());
    EXPECT_TRUE(s.log.empty());
}

TEST(Pop3Client, LineBreakInUserOrPasswordIsRefusedBeforeSending) {
    const std::pair<std::string, std::string> cases[] = {
        {"bob\r\nDELE 1", "pw"}, {"bob", "pw\nDELE 1"}, {"bob", "p\rw"}, {"\n", ""}};
    for (const auto& [user, pass] : cases) {
        SCOPED_TRACE(user + "/" + pass);
        Session s({"S: +OK\r\n"});
        s.options.user = user;
        s.options.password = pass;
        s.Connect();
        EXPECT_EQ(s.Login().error, Pop3Error::kLineBreak);
        EXPECT_FALSE(s.client->Connected());
        EXPECT_EQ(s.fake->Writes(), Lines{"CAPA\r\n"});
        EXPECT_EQ(s.log, (Lines{"connect", "quit",
                                "error 2001 User name or password holds a line break."}));
    }
}

// A server that sends a long reply a little at a time, never silent long
// enough for a readiness test to come back empty.
class TricklingConnection : public FakeConnection {
public:
    using FakeConnection::FakeConnection;
    std::string Read(std::size_t maxBytes, int timeoutMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return FakeConnection::Read(std::min<std::size_t>(maxBytes, 64), timeoutMs);
    }
};

// A listing that streams in for a while lets the window in as a wait would
// (about every 15 ms, not at every read), and a stop asked meanwhile ends the
// command at once with QUIT.
TEST(Pop3Client, ALongReplyStreamingInLetsTheWindowInAndCanBeStopped) {
    std::string listing = "+OK\r\n";
    for (int n = 1; n <= 300; ++n) listing += std::to_string(n) + " 1000\r\n";
    listing += ".\r\n";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "whole");
        Lines script = Join(kLoggedOn, {"C: LIST\r\n", "S: " + listing});
        if (stop) script.push_back("C: QUIT\r\n");
        auto connection = std::make_unique<TricklingConnection>(WithCapa(script));
        TricklingConnection* fake = connection.get();
        Pop3Client client(std::move(connection));
        int pumps = 0;
        client.ProcessMessages = [&] {
            ++pumps;
            if (stop) client.Stop();
        };
        ConnectOptions options;
        options.host = "10.1.1.1";
        options.user = "bob";
        options.password = "pw";
        ASSERT_TRUE(client.Connect(options));
        ASSERT_TRUE(client.Login());
        pumps = 0;
        std::string text;
        const auto start = std::chrono::steady_clock::now();
        const Pop3Result result = client.List(text);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(fake->Writes(), fake->ExpectedWrites());
        if (stop) {
            EXPECT_EQ(result.error, Pop3Error::kStopped);
            EXPECT_EQ(pumps, 1);
            EXPECT_FALSE(client.Connected());
            continue;
        }
        ASSERT_TRUE(result) << result.text;
        EXPECT_EQ(text, listing.substr(listing.find('\n')));
        EXPECT_GE(pumps, 1);
        EXPECT_LE(pumps, took.count() / 15 + 1);
    }
}

TEST(Pop3Client, HandlerCallingInDuringAWait) {
    // While STAT waits, a handler tries another command (refused) and Quit
    // (held until Stat is done, then sent).
    Session s(Join(kLoggedOn, {"C: STAT\r\n", "P: 400", "S: +OK 3 30\r\n", "C: LAST\r\n",
                               "S: +OK 0\r\n", "C: QUIT\r\n", "S: +OK bye\r\n"}));
    std::vector<std::string> refusals;
    s.onWait = [&] {
        std::string text;
        const Pop3Result top = s.Top(1, 1, text);
        if (top.error == Pop3Error::kBusy) refusals.push_back(top.text);
        s.Quit();
        EXPECT_TRUE(s.client->Connected());
    };
    s.Connect();
    ASSERT_TRUE(s.Login());
    EXPECT_TRUE(s.Stat());
    EXPECT_EQ(s.NewCount(), 3);
    EXPECT_FALSE(s.client->Connected());
    EXPECT_EQ(s.waits, 2);
    EXPECT_EQ(refusals, Lines(2, pop3texts::kBusy));
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    EXPECT_EQ(s.log, (Lines{"connect", "quit"}));
}

TEST(Pop3Client, ConnectWhileOpenDropsTheOldConnectionFirst) {
    Session s({"S: +OK first\r\n", "C: CAPA\r\n", "S: +OK\r\nFIRST\r\n.\r\n",
               "S: +OK second\r\n", "C: CAPA\r\n", "S: +OK\r\nSECOND\r\n.\r\n"});
    s.Connect();
    EXPECT_TRUE(s.client->ServerCapabilities().Has("first"));
    s.Connect();
    EXPECT_TRUE(s.client->Connected());
    EXPECT_TRUE(s.client->ServerCapabilities().Has("SECOND"));
    EXPECT_FALSE(s.client->ServerCapabilities().Has("FIRST"));
    EXPECT_EQ(s.fake->Opens().size(), 2u);
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    EXPECT_EQ(s.log, (Lines{"connect", "quit", "connect"}));
}

TEST(Pop3Client, SocketFailureOnWriteEndsOnlyTheCommand) {
    Session s(kLoggedOn);
    s.Connect();
    ASSERT_TRUE(s.Login());
    s.fake->FailWrites(true);
    const Pop3Result quit = s.Quit();
    EXPECT_EQ(quit.error, Pop3Error::kSocketFailed);
    EXPECT_FALSE(quit.text.empty());
    EXPECT_TRUE(s.client->Connected());
    EXPECT_EQ(s.log, (Lines{"connect"}));
}

TEST(Pop3Client, DestroyedOpenSessionFiresNoQuit) {
    Lines log;
    {
        Session s({"S: +OK\r\n"});
        s.Connect();
        s.client->OnQuit = [&log](Pop3Client&) { log.push_back("quit"); };
        s.client.reset();
    }
    EXPECT_TRUE(log.empty());
}


// UIDL: a listing is collected like LIST; a refusal means the server keeps no
// ids, and the session goes on; a server that goes away ends it.
TEST(Pop3Client, UniqueIdListing) {
    const std::string listing = "+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n";
    struct Case {
        const char* name;
        Lines replies;
        std::string text;
        bool connected;
        int code;
    };
    const Case cases[] = {
        {"listed", {"S: " + listing}, "\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n",
         true, 0},
        {"refused", {"S: -ERR unknown command\r\n"}, "", true, 0},
        {"gone mid-listing", {"S: +OK\r\n1 abc\r\n", "X"}, "", false, 2005},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Lines script = Join({"S: +OK\r\n", "C: UIDL\r\n"}, k.replies);
        if (k.connected) script = Join(script, {"C: QUIT\r\n", "S: +OK\r\n"});
        Session s(script);
        s.Connect();
        std::string text = "left over";
        const Pop3Result result = s.Note(s.client->Uidl(text));
        EXPECT_EQ(text, k.text);
        EXPECT_EQ(result.code, k.code);
        EXPECT_EQ(s.Connected(), k.connected);
        EXPECT_EQ(s.Failed(), !k.connected);
        if (k.connected) {
            EXPECT_TRUE(s.Quit());
        }
        EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    }
}

// A planned run of some messages only (the others are remembered): exactly
// those go out ahead, together, and their replies come back in order.
TEST(Pop3Client, PipelinedRunOfChosenMessages) {
    auto reply = [](int n) { return "S: +OK\r\nN: " + std::to_string(n) + "\r\n.\r\n"; };
    Session s(Join(kLoggedOnPipelining,
                   {"C: TOP 2 5\r\n", "C: TOP 5 5\r\n", "C: TOP 6 5\r\n", reply(2), reply(5),
                    reply(6), "C: STAT\r\n", "S: +OK 6 60\r\n", "C: LAST\r\n", "S: +OK 0\r\n"}));
    s.Connect();
    ASSERT_TRUE(s.Login());
    ASSERT_TRUE(s.Pipelining());
    s.client->PlanTops({2, 5, 6});
    for (int n : {2, 5, 6}) {
        std::string text;
        EXPECT_TRUE(s.Top(static_cast<std::uint16_t>(n), 5, text));
        EXPECT_EQ(text, "\nN: " + std::to_string(n) + "\r\n.\r\n");
    }
    // The run is over: the next command goes out on its own.
    EXPECT_TRUE(s.Stat());
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    // CAPA, USER, PASS, the three TOPs in one write, STAT, LAST.
    EXPECT_EQ(s.fake->WriteCalls(), 6);
}


// Without PIPELINING one command is out at a time, but the next planned TOP is
// written the moment the reply before it is whole, before Top returns: the
// server works on it while the caller deals with the text.
TEST(Pop3Client, SequentialRunWritesTheNextTopOnceTheReplyIsWhole) {
    auto reply = [](int n) { return "S: +OK\r\nN: " + std::to_string(n) + "\r\n.\r\n"; };
    // TOP 1's reply comes in two reads with the server thinking between them.
    Session s(Join(kLoggedOn, {"C: TOP 2 5\r\n", "S: +OK\r\nN: 2\r\n", "P: 200", "S: .\r\n",
                               "C: TOP 5 5\r\n", reply(5), "C: TOP 6 5\r\n", reply(6),
                               "C: STAT\r\n", "S: +OK 6 60\r\n", "C: LAST\r\n", "S: +OK 0\r\n"}));
    s.Connect();
    ASSERT_TRUE(s.Login());
    ASSERT_FALSE(s.Pipelining());
    s.client->PlanTops({2, 5, 6});
    bool aheadDuringTheReply = false;
    s.onWait = [&] { aheadDuringTheReply = s.fake->Writes().back() != "TOP 2 5\r\n"; };
    std::vector<Lines> writtenOnReturn;
    for (int n : {2, 5, 6}) {
        std::string text;
        EXPECT_TRUE(s.Top(static_cast<std::uint16_t>(n), 5, text));
        EXPECT_EQ(text, "\nN: " + std::to_string(n) + "\r\n.\r\n");
        writtenOnReturn.push_back(s.fake->Writes());
    }
    EXPECT_FALSE(aheadDuringTheReply);
    EXPECT_EQ(writtenOnReturn[0].back(), "TOP 5 5\r\n");
    EXPECT_EQ(writtenOnReturn[1].back(), "TOP 6 5\r\n");
    EXPECT_EQ(writtenOnReturn[2].back(), "TOP 6 5\r\n");
    // The run is over: the next command goes out on its own, after the check
    // for bytes nobody asked for.
    EXPECT_TRUE(s.VerifyQuiet());
    EXPECT_TRUE(s.Stat());
    EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
    EXPECT_EQ(s.log, Lines{"connect"});
}

// How a sequential run ends when the caller leaves the plan, stops, or the
// server misbehaves: a TOP already written is always read before anything
// else goes out, and nothing is written that the plan no longer wants.
TEST(Pop3Client, SequentialRunLeftEarly) {
    auto reply = [](int n) { return "S: +OK\r\nN: " + std::to_string(n) + "\r\n.\r\n"; };
    struct Case {
        const char* name;
        Lines afterTop1;  // the script after TOP 1 and its reply's first line
        // Run after Top(1) returned (a Top, a Quit); nullptr for none.
        std::function<void(Session&)> then;
        // During the wait for TOP 1's reply's last line.
        std::function<void(Session&)> duringWait;
        Lines log;
    };
    const Case cases[] = {
        {"quit with TOP 2 out: its reply is read first",
         {"S: N: 1\r\n.\r\n", "C: TOP 2 5\r\n", reply(2), "C: QUIT\r\n", "S: +OK bye\r\n"},
         [](Session& s) { s.Quit(); }, nullptr, {"connect", "quit"}},
        {"another lines count: TOP 2 is asked again",
         {"S: N: 1\r\n.\r\n", "C: TOP 2 5\r\n", reply(2), "C: TOP 2 9\r\n",
          "S: +OK\r\nN: 2 again\r\n.\r\n"},
         [](Session& s) {
             std::string text;
             s.Top(2, 9, text);
             EXPECT_EQ(text, "\nN: 2 again\r\n.\r\n");
         },
         nullptr, {"connect"}},
        {"a message off the plan: the plan is given up",
         {"S: N: 1\r\n.\r\n", "C: TOP 2 5\r\n", reply(2), "C: TOP 3 5\r\n", reply(3),
          "C: DELE 3\r\n", "S: +OK\r\n"},
         [](Session& s) {
             std::string text;
             s.Top(3, 5, text);
             EXPECT_EQ(text, "\nN: 3\r\n.\r\n");
             s.Dele(3);
         },
         nullptr, {"connect", "delete 3"}},
        {"plan cancelled during the wait: no TOP 2",
         {"P: 200", "S: N: 1\r\n.\r\n"}, nullptr,
         [](Session& s) { s.client->CancelPlan(); }, {"connect"}},
        {"quit asked during the wait: QUIT, no TOP 2",
         {"P: 200", "S: N: 1\r\n.\r\n", "C: QUIT\r\n", "S: +OK bye\r\n"}, nullptr,
         [](Session& s) { s.client->Quit(); }, {"connect", "quit"}},
        {"bytes after the reply: no TOP 2, the next Top ends the session",
         {"S: N: 1\r\n.\r\n", "S: +OK\r\n"},
         [](Session& s) {
             std::string text;
             s.Top(2, 5, text);
         },
         nullptr, {"connect", "quit", std::string("error 2005 ") + kUnasked}},
        {"server gone after the reply: no TOP 2",
         {"S: N: 1\r\n.\r\n", "X"},
         [](Session& s) {
             std::string text;
             s.Top(2, 5, text);
         },
         nullptr, {"connect", "quit", std::string("error 2005 ") + kGone}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Session s(Join(kLoggedOn, Join({"C: TOP 1 5\r\n", "S: +OK\r\n"}, k.afterTop1)));
        s.Connect();
        ASSERT_TRUE(s.Login());
        s.PlanTops(3);
        bool once = false;
        s.onWait = [&] {
            if (k.duringWait && !once) k.duringWait(s);
            once = true;
        };
        std::string text;
        EXPECT_TRUE(s.Top(1, 5, text));
        EXPECT_EQ(text, "\nN: 1\r\n.\r\n");
        if (k.then) k.then(s);
        EXPECT_EQ(s.fake->Writes(), s.fake->ExpectedWrites());
        EXPECT_EQ(s.log, k.log);
    }
}

}  // namespace
}  // namespace skarrow
