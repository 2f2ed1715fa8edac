// A server that lists PIPELINING and answers the first TOP with a reply that
// never ends, while the client is still writing the TOP commands of the
// window: whatever the server sends, the bytes held unread stay bounded.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "FreePort.h"
#include "pop3/Pop3Client.h"
#include "pop3/Pop3Texts.h"
#include "pop3/TcpConnection.h"

namespace skarrow {
namespace {

// Passes everything to a TcpConnection and notes the most bytes it ever held
// unread.
class WatchedConnection : public TcpConnection {
public:
    // Samples the held count after the write, while replies may already be arriving.
    std::size_t Write(const std::string& bytes, int timeoutMs) override {
        const std::size_t n = TcpConnection::Write(bytes, timeoutMs);
        Note();
        return n;
    }
    bool WaitReadable(int timeoutMs) override {
        const bool readable = TcpConnection::WaitReadable(timeoutMs);
        Note();
        return readable;
    }
    std::string Read(std::size_t maxBytes, int timeoutMs) override {
        // Sampled before the read takes bytes out, which is when the held count is at its largest.
        Note();
        return TcpConnection::Read(maxBytes, timeoutMs);
    }
    // The largest count seen at these calls only, not between them.
    std::size_t most = 0;

private:
    // Buffered is TcpConnection's own count of bytes received but not yet read.
    void Note() { most = std::max(most, Buffered()); }
};

// Answers the logon, CAPA, STAT and LAST; the first TOP gets a reply that
// goes on until the client closes.
class EndlessServer {
public:
    EndlessServer() {
        // Backlog of 1: the server takes a single connection.
        const testsupport::Listener listening = testsupport::ListenOnLoopback(1);
        listen_ = listening.fd;
        port_ = listening.port;
        thread_ = std::thread([this] { Serve(); });
    }
    ~EndlessServer() {
        // Shutting down the listening socket makes a blocked accept4 return, so the thread can be
        // joined even if the client never connected.
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }
    std::size_t Sent() const { return sent_; }

private:
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE;
    // sent_ only grows when send did not fail.
    bool Send(int fd, const std::string& bytes) {
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return false;
        sent_ += bytes.size();
        return true;
    }
    void Serve() {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Send(fd, "+OK ready\r\n");
        std::string pending;
        char buf[4096];
        while (!stop_) {
            const std::size_t lf = pending.find('\n');
            // Reads only when no whole command is pending, so several commands arriving in one
            // read are answered one at a time.
            if (lf == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                pending.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            const std::string command = pending.substr(0, lf + 1);
            pending.erase(0, lf + 1);
            if (command.starts_with("CAPA")) {
                Send(fd, "+OK\r\nPIPELINING\r\n.\r\n");
            } else if (command.starts_with("STAT")) {
                // 20480 messages, and with LAST at 0 all of them count as new.
                Send(fd, "+OK 20480 1\r\n");
            } else if (command.starts_with("LAST")) {
                Send(fd, "+OK 0\r\n");
            } else if (command.starts_with("TOP")) {
                std::string block;
                while (block.size() < 64 * 1024) block += "X-Filler: " + std::string(1000, 'x') + "\r\n";
                if (Send(fd, "+OK\r\n")) {
                    // Sends until the test stops the server or a send fails because the client has
                    // closed.
                    while (!stop_ && Send(fd, block)) {
                    }
                }
                // After TOP nothing more is read, so the TOP commands written behind the first one
                // are never answered.
                break;
            } else {
                Send(fd, "+OK\r\n");
            }
        }
        ::close(fd);
    }

    int listen_ = -1;
    int port_ = 0;
    // Atomic because the test thread reads and writes these while Serve runs.
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

TEST(PipelineMemory, AnEndlessReplyWhileCommandsGoOutStaysWithinTheBound) {
    EndlessServer server;
    auto connection = std::make_unique<WatchedConnection>();
    WatchedConnection& watched = *connection;
    Pop3Client client(std::move(connection));
    ConnectOptions options;
    options.host = "127.0.0.1";
    options.port = server.Port();
    options.user = "bob";
    options.password = "pw";
    // A 32 MiB bound lets the endless reply run long while the client keeps writing TOP commands
    // ahead.
    client.SetMaxReplyBytes(32u * 1024u * 1024u);
    client.Connect(options);
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.Pipelining());
    ASSERT_TRUE(client.Stat());
    ASSERT_EQ(client.NewCount(), 20480u);
    // With PIPELINING listed, planning every message lets the TOP commands of the window go out
    // while the first reply streams in.
    client.PlanTops(20480);
    std::string text;
    client.Top(1, 15, text);
    EXPECT_EQ(client.ReplyText(), pop3texts::kReplyTooLong);
    EXPECT_FALSE(client.Connected());
    // The server sent more than the bound, so the reply really was cut at the limit rather than
    // ending.
    EXPECT_GT(server.Sent(), client.MaxReplyBytes());
    // However much the server sent, the bytes held unread never went past the client's read buffer
    // size.
    EXPECT_LE(watched.most, Pop3Client::kReadBufferBytes);
}

}  // namespace
}  // namespace skarrow
