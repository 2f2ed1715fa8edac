// TcpConnection over real sockets on 127.0.0.1, against ScriptedServer: the
// client's whole session, replies that arrive split, a peer that closes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FreePort.h"
#include "ScriptedServer.h"
#include "pop3/Pop3Client.h"
#include "pop3/TcpConnection.h"

namespace skarrow {
namespace {

using testsupport::ParseScript;
using testsupport::ScriptedServer;
using Lines = std::vector<std::string>;

struct TcpSession {
    explicit TcpSession(int port) {
        client = std::make_unique<Pop3Client>(std::make_unique<TcpConnection>());
        options.host = "127.0.0.1";
        options.port = port;
        options.user = "bob";
        options.password = "pw";
        client->OnQuit = [this](Pop3Client&) { log.push_back("quit"); };
        client->ProcessMessages = [this] {
            if (++waits > 50) throw std::runtime_error("waited ten seconds for a reply");
        };
    }
    // Logs the error report that ended a command.
    Pop3Result Note(Pop3Result result) {
        if (result.code != 0) log.push_back("error " + std::to_string(result.code) + " " + result.text);
        return result;
    }
    Pop3Result Connect() { return Note(client->Connect(options)); }

    ConnectOptions options;
    std::unique_ptr<Pop3Client> client;
    Lines log;
    int waits = 0;
};

TEST(TcpConnection, WholeSessionWithSplitReplies) {
    const std::string big(3000, 'b');  // more than one read, in one send
    ScriptedServer server({ParseScript({
        "S: +OK POP3 ready\r\n",
        "C: CAPA\r\n",
        "S: -ERR unknown command\r\n",
        "C: USER bob\r\n",
        "S: +OK\r\n",
        "C: PASS pw\r\n",
        "S: +OK in\r\n",
        "C: STAT\r\n",
        "S: +OK 2 3500\r\n",
        "C: LAST\r\n",
        "S: -ERR Unknown command: LAST\r\n",
        "C: LIST\r\n",
        "S: +OK 2 messages\r\n1 500\r",
        "P: 250",
        "S: \n2 3000\r\n.",
        "P: 50",
        "S: \r\n",
        "C: TOP 2 15\r\n",
        "S: +OK\r\nSubject: big\r\n\r\n" + big + "\r\n.\r\n",
        "C: DELE 1\r\n",
        "S: +OK\r\n",
        "C: QUIT\r\n",
        "S: +OK bye\r\n",
    })});
    TcpSession s(server.Port());
    Pop3Client& c = *s.client;
    s.Connect();
    ASSERT_FALSE(c.Failed());
    ASSERT_TRUE(c.Login());
    EXPECT_TRUE(c.Stat());
    EXPECT_EQ(c.NewCount(), 0);
    EXPECT_EQ(c.MsgCount(), 2);
    std::string text;
    c.List(text);
    EXPECT_EQ(text, "\n1 500\r\n2 3000\r\n.\r\n");
    c.Top(2, 15, text);
    EXPECT_EQ(text, "\nSubject: big\r\n\r\n" + big + "\r\n.\r\n");
    c.Dele(1);
    c.Quit();
    EXPECT_FALSE(c.Connected());
    EXPECT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Mismatches(), Lines{});
    EXPECT_EQ(s.log, Lines{"quit"});
}

TEST(TcpConnection, PeerClosingMidReplyEndsTheSession) {
    ScriptedServer server(
        {ParseScript({"S: +OK\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "C: TOP 1 5\r\n", "S: +OK\r\nSubject: a\r\n", "P: 100", "X"})});
    TcpSession s(server.Port());
    s.Connect();
    std::string text = "old";
    s.Note(s.client->Top(1, 5, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(s.client->Connected());
    EXPECT_EQ(s.log, (Lines{"quit", "error 2005 Connection closed by the server."}));
    EXPECT_EQ(server.Mismatches(), Lines{});
}

TEST(TcpConnection, RefusedConnectFiresOnQuitOnly) {
    // A port that was free a moment ago and has no listener.
    TcpSession s(testsupport::FreePort());
    s.Connect();
    EXPECT_TRUE(s.client->Failed());
    EXPECT_FALSE(s.client->Connected());
    EXPECT_EQ(s.log, Lines{"quit"});
}

TEST(TcpConnection, ReadinessAndNotifications) {
    ScriptedServer server({ParseScript({"S: +OK one\r\n+OK two\r\n", "H"}),
                           ParseScript({"S: +OK hi\r\n", "P: 200", "X"})});
    TcpConnection conn;
    Lines events;
    conn.OnConnected = [&] { events.push_back("connected"); };
    conn.OnDisconnected = [&] { events.push_back("disconnected"); };

    conn.Open("127.0.0.1", true, server.Port());
    ASSERT_TRUE(conn.WaitReadable(2000));
    EXPECT_EQ(conn.Read(8, 100), "+OK one\r");
    // The rest is already buffered: readable at once, without new bytes.
    EXPECT_TRUE(conn.WaitReadable(0));
    EXPECT_EQ(conn.Read(1024, 100), "\n+OK two\r\n");
    // A silent server: nothing readable, an empty read, still open.
    EXPECT_FALSE(conn.WaitReadable(50));
    EXPECT_EQ(conn.Read(1024, 50), "");
    EXPECT_FALSE(conn.PeerClosed());
    EXPECT_EQ(conn.Write("NOOP\r\n", 100), 6u);

    // Open again: the old connection is closed first, then a name is looked up.
    conn.Open("localhost", false, server.Port());
    ASSERT_TRUE(conn.WaitReadable(2000));
    EXPECT_EQ(conn.Read(1024, 100), "+OK hi\r\n");
    // The peer closes: readiness comes back promptly and reads yield nothing.
    ASSERT_TRUE(conn.WaitReadable(5000));
    EXPECT_EQ(conn.Read(1024, 100), "");
    EXPECT_TRUE(conn.PeerClosed());
    EXPECT_FALSE(conn.IsOpen());
    conn.Close();
    conn.Close();
    EXPECT_EQ(events, (Lines{"connected", "disconnected", "connected", "disconnected"}));
    EXPECT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Received()[0], "NOOP\r\n");

    EXPECT_THROW(conn.Write("QUIT\r\n", 100), SocketError);
}


// One command at a time on a real socket: the server notes any command that
// arrives before the reply to the one before it went out.
TEST(TcpConnection, SequentialRunKeepsTurns) {
    Lines script = {"S: +OK\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "C: USER bob\r\n", "S: +OK\r\n",
                    "C: PASS pw\r\n", "S: +OK\r\n"};
    for (int n = 1; n <= 4; ++n) {
        script.push_back("C: TOP " + std::to_string(n) + " 5\r\n");
        script.push_back("S: +OK\r\nN: " + std::to_string(n) + "\r\n.\r\n");
    }
    script.insert(script.end(), {"C: QUIT\r\n", "S: +OK bye\r\n"});
    ScriptedServer server({ParseScript(script)}, true);
    TcpSession s(server.Port());
    Pop3Client& c = *s.client;
    s.Connect();
    ASSERT_TRUE(c.Login());
    c.PlanTops(4);
    for (int n = 1; n <= 4; ++n) {
        std::string text;
        EXPECT_TRUE(c.Top(static_cast<std::uint16_t>(n), 5, text));
        EXPECT_EQ(text, "\nN: " + std::to_string(n) + "\r\n.\r\n");
    }
    EXPECT_TRUE(c.Quit());
    EXPECT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Mismatches(), Lines{});
}

// A server that says why and closes while the session idles: nothing reads
// the socket meanwhile, yet the session is seen to be over, and the next
// command reports the close instead of taking the line for a reply to nothing.
TEST(TcpConnection, IdleSessionClosedByTheServer) {
    ScriptedServer server({ParseScript(
        {"S: +OK\r\n", "C: CAPA\r\n", "S: -ERR\r\n", "P: 200",
         "S: -ERR Disconnected for inactivity.\r\n", "X"})});
    TcpSession s(server.Port());
    s.Connect();
    ASSERT_TRUE(s.client->Connected());
    for (int i = 0; i < 200 && s.client->ConnectionOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(s.client->ConnectionOpen());
    const Pop3Result stat = s.Note(s.client->Stat());
    EXPECT_EQ(stat.error, Pop3Error::kClosed);
    EXPECT_EQ(s.log, (Lines{"quit", "error 2006 Connection closed by the server."}));
    EXPECT_TRUE(server.WaitDone(5000));
    EXPECT_EQ(server.Received()[0], "CAPA\r\n");
}

// Bytes the socket cannot take at once are held, not lost, and go out while
// the connection waits to read, whatever the timeout of the write.
TEST(TcpConnection, HeldBytesGoOutWhileWaitingToRead) {
    const testsupport::Listener listening = testsupport::ListenOnLoopback(1);
    const int listener = listening.fd;
    // More than the socket buffers of both ends hold.
    std::string big(32u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
    std::string received;
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::send(fd, "+OK\r\n", 5, MSG_NOSIGNAL);
        // Not a byte read until the client has written all it could.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char chunk[65536];
        while (received.size() < big.size()) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        ::send(fd, "+OK all\r\n", 9, MSG_NOSIGNAL);
        char rest;
        (void)::recv(fd, &rest, 1, 0);  // until the client closes
        ::close(fd);
    });
    TcpConnection conn;
    conn.Open("127.0.0.1", true, listening.port);
    ASSERT_TRUE(conn.WaitReadable(2000));
    EXPECT_EQ(conn.Read(64, 100), "+OK\r\n");
    EXPECT_EQ(conn.Write(big, 0), big.size());
    std::string reply;
    for (int i = 0; i < 50 && reply.find('\n') == std::string::npos; ++i)
        if (conn.WaitReadable(100)) reply += conn.Read(64, 0);
    EXPECT_EQ(reply, "+OK all\r\n");
    conn.Close();
    peer.join();
    ::close(listener);
    EXPECT_TRUE(received == big) << received.size() << " of " << big.size() << " bytes arrived";
}

// Servers that accept the connection and then hold its opening: no TLS
// handshake, no greeting before STLS, no answer to CAPA or to STLS.
struct OpeningStall {
    const char* name;
    ConnectionSecurity mode;
    Lines script;
    // What the server receives, exactly; null for the TLS hello.
    const char* received;
};

const std::vector<OpeningStall>& OpeningStalls() {
    static const std::vector<OpeningStall> stalls = {
        {"TLS handshake", ConnectionSecurity::kTls, {"H"}, nullptr},
        {"greeting before STLS", ConnectionSecurity::kStartTls, {"H"}, ""},
        {"CAPA before STLS", ConnectionSecurity::kStartTls,
         {"S: +OK ready\r\n", "C: CAPA\r\n", "H"}, "CAPA\r\n"},
        {"reply to STLS", ConnectionSecurity::kStartTls,
         {"S: +OK ready\r\n", "C: CAPA\r\n", "S: +OK\r\nSTLS\r\n.\r\n", "C: STLS\r\n", "H"},
         "CAPA\r\nSTLS\r\n"},
    };
    return stalls;
}

// A client whose ProcessMessages counts its turns and, from the given turn
// on, asks it to stop.
struct TurnedClient {
    explicit TurnedClient(int port, ConnectionSecurity mode, std::chrono::milliseconds timeout,
                          std::optional<int> stopAt) {
        client = std::make_unique<Pop3Client>(std::make_unique<TcpConnection>());
        options.host = "127.0.0.1";
        options.port = port;
        options.security.mode = mode;
        options.timeout = timeout;
        client->OnQuit = [this](Pop3Client&) { ++quits; };
        client->ProcessMessages = [this, stopAt] {
            ++turns;
            if (stopAt && turns >= *stopAt) client->Stop();
        };
    }
    ConnectOptions options;
    std::unique_ptr<Pop3Client> client;
    int turns = 0;
    int quits = 0;
};

// A Stop from a turn ends the opening at once, as a Stop ends the wait for
// the greeting: nothing more is sent, the connection is closed, OnQuit
// fires once, and it is no refusal of the secure connection.
TEST(TcpConnection, StopInATurnEndsTheOpening) {
    for (const OpeningStall& stall : OpeningStalls()) {
        SCOPED_TRACE(stall.name);
        ScriptedServer server({ParseScript(stall.script)});
        // Far longer than the test waits: only the Stop ends the opening.
        TurnedClient c(server.Port(), stall.mode, std::chrono::seconds(5), 3);
        const Pop3Result result = c.client->Connect(c.options);
        EXPECT_EQ(result.error, Pop3Error::kStopped);
        EXPECT_EQ(result.code, pop3codes::kGreeting);
        EXPECT_EQ(result.text, "Stopped.");
        EXPECT_EQ(c.turns, 3);
        EXPECT_EQ(c.quits, 1);
        EXPECT_FALSE(c.client->Connected());
        EXPECT_EQ(c.client->SecurityRefusal(), nullptr);
        // The server's hang ends when it sees the connection closed.
        ASSERT_TRUE(server.WaitDone(5000));
        if (stall.received) {
            EXPECT_EQ(server.Received()[0], stall.received);
        }
        EXPECT_EQ(server.Received()[0].find("QUIT"), std::string::npos);
        EXPECT_EQ(server.Mismatches(), Lines{});
    }
}

// With turns, each wait of the opening still ends at its bound and says
// the same as without them; a refused connect too.
TEST(TcpConnection, TurnsKeepEachWaitsBoundAndWords) {
    for (const OpeningStall& stall : OpeningStalls()) {
        SCOPED_TRACE(stall.name);
        ScriptedServer server({ParseScript(stall.script), ParseScript(stall.script)});
        TurnedClient turned(server.Port(), stall.mode, std::chrono::milliseconds(300), std::nullopt);
        const Pop3Result withTurns = turned.client->Connect(turned.options);
        TurnedClient plain(server.Port(), stall.mode, std::chrono::milliseconds(300), std::nullopt);
        plain.client->SetTurnsWhileOpening(false);
        const Pop3Result without = plain.client->Connect(plain.options);
        EXPECT_FALSE(without.Ok());
        EXPECT_EQ(withTurns.error, without.error);
        EXPECT_EQ(withTurns.code, without.code);
        EXPECT_EQ(withTurns.text, without.text);
        // 300 ms of waiting, in turns of about 12 ms.
        EXPECT_GE(turned.turns, 5);
        EXPECT_EQ(plain.turns, 0);
        EXPECT_EQ(turned.quits, 1);
    }
    const int port = testsupport::FreePort();
    TurnedClient turned(port, ConnectionSecurity::kNone, std::chrono::milliseconds(300), std::nullopt);
    TurnedClient plain(port, ConnectionSecurity::kNone, std::chrono::milliseconds(300), std::nullopt);
    plain.client->SetTurnsWhileOpening(false);
    const Pop3Result withTurns = turned.client->Connect(turned.options);
    const Pop3Result without = plain.client->Connect(plain.options);
    EXPECT_EQ(without.error, Pop3Error::kConnectFailed);
    EXPECT_EQ(withTurns.error, without.error);
    EXPECT_EQ(withTurns.text, without.text);
}

// The connection's own side of a stop: a hook that answers false, or one
// that closes the connection from its turn (the socket stays until the turn
// has returned), ends Open with OpenStoppedError after one disconnect.
TEST(TcpConnection, TurnHookEndsTheOpening) {
    for (const bool closeInTurn : {false, true}) {
        SCOPED_TRACE(closeInTurn ? "Close in a turn" : "false from the hook");
        ScriptedServer server({ParseScript({"H"})});
        TcpConnection conn;
        conn.SetConnectTimeout(5000);
        SecurityOptions tls;
        tls.mode = ConnectionSecurity::kTls;
        conn.SetSecurity(tls);
        Lines events;
        conn.OnConnected = [&] { events.push_back("connected"); };
        conn.OnDisconnected = [&] { events.push_back("disconnected"); };
        int turns = 0;
        conn.OnOpenTurn = [&] {
            if (++turns < 2) return true;
            if (!closeInTurn) return false;
            conn.Close();
            return true;
        };
        EXPECT_THROW(conn.Open("127.0.0.1", true, server.Port()), OpenStoppedError);
        EXPECT_EQ(turns, 2);
        EXPECT_EQ(events, Lines{"disconnected"});
        EXPECT_FALSE(conn.IsOpen());
        EXPECT_TRUE(server.WaitDone(5000));
    }
}

// A listener whose queue of connections is full: the kernel drops the next
// connect's SYN, so that connect waits without end (until the client gives
// up). Those that filled the queue stay until it goes.
class FullListener {
public:
    FullListener() {
        const testsupport::Listener listening = testsupport::ListenOnLoopback(0);
        listener_ = listening.fd;
        port_ = listening.port;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        for (int i = 0; i < 2; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~FullListener() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A connect that the server never completes: turns while it waits, a Stop
// in one ends it as a stop, and without a Stop it ends at its bound in the
// same words as without turns.
TEST(TcpConnection, ConnectThatNeverCompletes) {
    FullListener listener;
    TurnedClient stopped(listener.Port(), ConnectionSecurity::kNone, std::chrono::seconds(5), 3);
    const Pop3Result stop = stopped.client->Connect(stopped.options);
    EXPECT_EQ(stop.error, Pop3Error::kStopped);
    EXPECT_EQ(stop.text, "Stopped.");
    EXPECT_EQ(stopped.turns, 3);
    EXPECT_EQ(stopped.quits, 1);

    TurnedClient turned(listener.Port(), ConnectionSecurity::kNone, std::chrono::milliseconds(300),
                        std::nullopt);
    const Pop3Result withTurns = turned.client->Connect(turned.options);
    TurnedClient plain(listener.Port(), ConnectionSecurity::kNone, std::chrono::milliseconds(300),
                       std::nullopt);
    plain.client->SetTurnsWhileOpening(false);
    const Pop3Result without = plain.client->Connect(plain.options);
    EXPECT_EQ(without.error, Pop3Error::kConnectFailed);
    EXPECT_EQ(withTurns.error, without.error);
    EXPECT_EQ(withTurns.text, without.text);
    EXPECT_GE(turned.turns, 5);
}

}  // namespace
}  // namespace skarrow
