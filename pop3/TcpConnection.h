#pragma once
// The real Connection: a QTcpSocket used blocking on the calling thread, with
// no event loop of its own. Name lookup and connect block (at most the
// connect timeout); notifications are delivered synchronously from Open and
// Close. A peer that closes is noticed by WaitReadable and Read, which then
// report PeerClosed() instead of waiting. With a turn hook (OnOpenTurn) every
// wait of Open is cut into slices with a turn between them: the name lookup
// then runs in Qt's event loop, which the turns run, instead of in one
// blocking call.
//
// A plain connection is Qt's only until it is connected: the connection then
// keeps the socket's descriptor for itself and lets the QTcpSocket go: a
// write is one send, a wait for bytes and their read one recv bounded by
// SO_RCVTIMEO, a look without reading one poll. Every command of a check is a
// round trip the server waits on, and Qt's way (a write buffered, then a
// poll, the write, a wake-up of the event dispatcher, the read into its own
// buffer, then a copy out) cost several system calls a command where the
// descriptor needs one each way. With no QTcpSocket left, no socket notifier
// of the window's event loop reads the descriptor behind the client's back.
//
// Secured connections use a QSslSocket: with ConnectionSecurity::kTls the
// handshake follows the connect at once; with kStartTls the socket first runs
// the STLS negotiation in plain text and hands the greeting it read to the
// client as the first bytes read after the handshake, so that the client sees
// an ordinary session. Every wait of securing it (the greeting, each reply of
// the negotiation, the handshake) is bounded by the connect timeout too. When
// it fails, Open closes the socket without sending anything more and throws
// SecureConnectionError (GreetingMissingError when no greeting came); it
// never goes on in plain text.

#include <memory>
#include <string>

#include "Connection.h"

class QTcpSocket;

namespace skarrow {

class OpenTurns;

class TcpConnection : public Connection {
public:
    static constexpr int kConnectTimeoutMs = 30000;

    TcpConnection();
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    /// Throws SocketError with the system's reason when the lookup or connect
    /// fails, SecureConnectionError when the connection cannot be made secure,
    /// GreetingMissingError when the greeting before STLS does not come.
    void Open(const std::string& host, bool isAddress, int port) override;
    /// Bounds each wait of the next Open (default kConnectTimeoutMs).
    void SetConnectTimeout(int timeoutMs) override { connectTimeoutMs_ = timeoutMs; }
    void Close() override;
    bool IsOpen() const override;
    /// True at once when bytes are already buffered or the peer has closed.
    bool WaitReadable(int timeoutMs) override;
    /// Empty when nothing came in time or the peer has closed.
    std::string Read(std::size_t maxBytes, int timeoutMs) override;
    std::size_t ReadInto(char* into, std::size_t maxBytes, int timeoutMs) override;
    /// Throws SocketError when the socket is not connected or the write fails.
    std::size_t Write(const std::string& bytes, int timeoutMs) override;
    bool PeerClosed() const override;
    std::size_t Buffered() const override;
    /// Applies to the socket of the next Open (default: no bound).
    void SetReadBufferSize(std::size_t bytes) override { readBufferSize_ = bytes; }

private:
    void NoteState();
    // Waits for the connect begun by Open; false (the reason in
    // connectFailure_) when it failed or ran out of time.
    bool AwaitConnected(OpenTurns& turns);
    void Secure(const std::string& host, OpenTurns& turns);
    [[noreturn]] void Abandon();
    void TakeDescriptor();
    // The descriptor of a plain connection; -1 while Qt's socket is used.
    bool Direct() const { return fd_ >= 0; }
    // One look (waiting at most timeoutMs) at the descriptor: notes a peer
    // that closed, sends held bytes it can; true when bytes can be read.
    bool PollDescriptor(int timeoutMs) const;
    // Sends what it can of outbox_ without waiting; false when the socket failed.
    bool FlushOutbox() const;
    std::size_t ReadDescriptor(char* into, std::size_t maxBytes, int timeoutMs);

    std::unique_ptr<QTcpSocket> socket_;
    int fd_ = -1;
    // The SO_RCVTIMEO the descriptor has, in milliseconds (-1: not set).
    int receiveTimeoutMs_ = -1;
    // Bytes of a write the socket could not take in time; sent before any
    // other and while the connection waits to read.
    mutable std::string outbox_;
    // The greeting read during the STLS negotiation, not yet handed out.
    std::string replay_;
    bool open_ = false;
    // True while Open waits; a Close from one of its turns only asks
    // (closeAsked_), and Open stops after that turn.
    bool opening_ = false;
    bool closeAsked_ = false;
    std::string connectFailure_;
    // Mutable: a look at a plain connection (IsOpen) may find the peer gone.
    mutable bool peerClosed_ = false;
    int connectTimeoutMs_ = kConnectTimeoutMs;
    std::size_t readBufferSize_ = 0;
};

}  // namespace skarrow
