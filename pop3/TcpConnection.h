#pragma once
// The real Connection: a QTcpSocket used blocking on the calling thread, with
// no event loop of its own. Name lookup and connect block (at most
// kConnectTimeoutMs); notifications are delivered synchronously from Open and
// Close. A peer that closes is noticed by WaitReadable and Read, which then
// report PeerClosed() instead of waiting.

#include <memory>

#include "Connection.h"

class QTcpSocket;

namespace skarrow {

class TcpConnection : public Connection {
public:
    static constexpr int kConnectTimeoutMs = 30000;

    TcpConnection();
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    /// Throws SocketError with the system's reason when the lookup or connect fails.
    void Open(const std::string& host, bool isAddress, int port) override;
    /// Bounds the next Open (default kConnectTimeoutMs).
    void SetConnectTimeout(int timeoutMs) override { connectTimeoutMs_ = timeoutMs; }
    void Close() override;
    bool IsOpen() const override;
    /// True at once when bytes are already buffered or the peer has closed.
    bool WaitReadable(int timeoutMs) override;
    /// Empty when nothing came in time or the peer has closed.
    std::string Read(std::size_t maxBytes, int timeoutMs) override;
    /// Throws SocketError when the socket is not connected or the write fails.
    std::size_t Write(const std::string& bytes, int timeoutMs) override;
    bool PeerClosed() const override;

private:
    void NoteState();

    std::unique_ptr<QTcpSocket> socket_;
    bool open_ = false;
    bool peerClosed_ = false;
    int connectTimeoutMs_ = kConnectTimeoutMs;
};

}  // namespace skarrow
