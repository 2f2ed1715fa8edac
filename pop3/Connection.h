#pragma once
// The byte stream under Pop3Client. Abstract so that tests can script a
// server exactly (replies split at any byte, a peer that vanishes) without a
// socket; TcpConnection is the real one.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "ConnectionSecurity.h"

namespace skarrow {

/// Raised by a Connection when the socket fails while opening, reading or writing.
class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Raised by Open when the connection reads the server's greeting itself (to
/// secure the session after it) and none came: the server closed, sent a line
/// too long for a reply, or sent nothing within the timeout. It is the same
/// failure as a greeting the client waits for in vain, and what() is the
/// client's sentence for it.
class GreetingMissingError : public SocketError {
public:
    GreetingMissingError(const std::string& sentence, bool timedOut)
        : SocketError(sentence), timedOut_(timedOut) {}
    /// True when the server sent nothing in time (rather than closing).
    bool TimedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

/// Raised by Open when its turn hook asked it to stop (see OnOpenTurn): the
/// connection was closed, after the disconnect notification, without sending
/// anything more.
class OpenStoppedError : public SocketError {
public:
    using SocketError::SocketError;
};

class Connection {
public:
    /// How often a connection with a turn hook runs it while Open waits.
    static constexpr int kTurnIntervalMs = 12;

    virtual ~Connection() = default;

    /// How the next Open secures the connection. This default only keeps the
    /// options; a real connection that cannot make a secure connection refuses
    /// every mode but kNone in Open (SecureConnectionError) instead of going on
    /// in plain text.
    virtual void SetSecurity(const SecurityOptions& options) { security_ = options; }
    const SecurityOptions& Security() const { return security_; }

    /// Resolves (unless isAddress) and connects, blocking (but for the turns
    /// of OnOpenTurn), and makes the connection secure as SetSecurity asked.
    /// Throws SocketError on failure (SecureConnectionError when it could not
    /// be made secure, GreetingMissingError when a greeting it had to read did
    /// not come, OpenStoppedError when the turn hook asked to stop),
    /// after delivering the disconnect notification. On success the connect
    /// notification has been delivered before it returns, and what is read
    /// next is the server's greeting.
    virtual void Open(const std::string& host, bool isAddress, int port) = 0;
    /// Bounds each wait of the next Open, in milliseconds: name lookup and
    /// connect, and each reply and the handshake of securing the connection. A
    /// connection that cannot bound it may ignore it.
    virtual void SetConnectTimeout(int /*timeoutMs*/) {}
    /// Closes the connection; delivers the disconnect notification when it was open.
    virtual void Close() = 0;
    /// True while the connection is open (and the peer has not been seen to close it).
    virtual bool IsOpen() const = 0;
    /// True when bytes can be read now or arrive within timeoutMs; also true when
    /// the peer has closed (a read then yields nothing and PeerClosed() is true).
    virtual bool WaitReadable(int timeoutMs) = 0;
    /// Reads at most maxBytes, waiting at most timeoutMs; empty when nothing came.
    virtual std::string Read(std::size_t maxBytes, int timeoutMs) = 0;
    /// As Read, into `into` (room for maxBytes); returns the count read. The
    /// client reads through this one, so that received bytes are copied once
    /// on their way to its buffer; this default goes through Read.
    virtual std::size_t ReadInto(char* into, std::size_t maxBytes, int timeoutMs) {
        const std::string chunk = Read(maxBytes, timeoutMs);
        chunk.copy(into, maxBytes);
        return std::min(chunk.size(), maxBytes);
    }
    /// Writes all bytes in one write, waiting at most timeoutMs; returns the count written.
    virtual std::size_t Write(const std::string& bytes, int timeoutMs) = 0;
    /// True once the peer has been seen to close its side, even while bytes it
    /// sent before closing wait to be read.
    virtual bool PeerClosed() const = 0;
    /// Bytes received and held by the connection, not yet handed out by Read.
    virtual std::size_t Buffered() const { return 0; }
    /// Bounds the bytes the connection receives ahead of Read; past it the
    /// server is held back by the transport (TCP's own flow control).
    virtual void SetReadBufferSize(std::size_t /*bytes*/) {}

    /// The turn hook: when set, Open runs it about every kTurnIntervalMs while
    /// it waits (name lookup, connect, each step of securing the connection),
    /// so that a window keeps painting and a Stop is seen. It must let Qt
    /// process its events: a name lookup's answer comes through them. It
    /// answers false to stop opening: Open then closes the connection and
    /// throws OpenStoppedError. Each wait keeps its bound all the same. Unset,
    /// Open blocks in each wait, as a tool without a window wants.
    std::function<bool()> OnOpenTurn;

    /// Delivered synchronously on the calling thread.
    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;

private:
    SecurityOptions security_;
};

}  // namespace skarrow
