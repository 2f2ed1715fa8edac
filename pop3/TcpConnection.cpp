// TCP byte stream for the POP3 client. A secured connection blocks on
// QSslSocket's waitFor* calls; bytes already in the socket's buffer count as
// readable, because waitForReadyRead only ever waits for new ones. A plain
// one is read and written on its descriptor; it blocks only in poll and in a
// recv bounded by SO_RCVTIMEO, so that every wait keeps its bound.

#include "TcpConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>

#include "OpenTurns.h"
#include "SecureConnectionError.h"
#include "StlsNegotiation.h"
#include "TlsHandshake.h"
#include "TlsTexts.h"

namespace skarrow {

TcpConnection::TcpConnection() = default;

namespace {

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The descriptor of a socket that Qt is connecting: the socket gives it out
// only once connected, but the notifier with which Qt waits for the connect
// to end watches it. -1 when there is none (no event dispatcher).
int ConnectingDescriptor(const QTcpSocket& socket) {
    for (const QSocketNotifier* notifier : socket.findChildren<QSocketNotifier*>()) {
        if (notifier->type() == QSocketNotifier::Write && notifier->isEnabled())
            return static_cast<int>(notifier->socket());
    }
    return -1;
}

int RemainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

TcpConnection::~TcpConnection() {
    if (socket_) socket_->abort();
    if (fd_ >= 0) ::close(fd_);
}

void TcpConnection::Open(const std::string& host, bool isAddress, int port) {
    Close();
    const bool secure = Security().mode != ConnectionSecurity::kNone;
    if (secure && !TlsAvailable()) {
        if (OnDisconnected) OnDisconnected();
        throw SecureConnectionError(SecureConnectionError::Reason::kUnavailable,
                                    tlstexts::kUnavailable);
    }
    if (secure) {
        socket_ = std::make_unique<QSslSocket>();
    } else {
        socket_ = std::make_unique<QTcpSocket>();
    }
    // Without a bound, every wait for a write would take in all the server
    // has sent meanwhile, unread and uncounted.
    socket_->setReadBufferSize(static_cast<qint64>(readBufferSize_));
    peerClosed_ = false;
    replay_.clear();
    closeAsked_ = false;
    // A Close asked for in a turn is done once the turn has returned, as a
    // stop: the socket stays until then, for the wait the turn interrupted.
    std::function<bool()> hook;
    if (OnOpenTurn) hook = [this, given = OnOpenTurn] { return given() && !closeAsked_; };
    OpenTurns turns(std::move(hook));
    opening_ = true;
    try {
        const auto qport = static_cast<quint16>(port);
        if (isAddress) {
            socket_->connectToHost(QHostAddress(QString::fromStdString(host)), qport);
        } else {
            socket_->connectToHost(QString::fromStdString(host), qport);
        }
        if (!AwaitConnected(turns)) throw SocketError(connectFailure_);
        if (secure) Secure(host, turns);
    } catch (...) {
        opening_ = false;
        Abandon();
    }
    opening_ = false;
    if (!secure) TakeDescriptor();
    open_ = true;
    if (OnConnected) OnConnected();
}

bool TcpConnection::AwaitConnected(OpenTurns& turns) {
    connectFailure_.clear();
    // Without an event loop (no application object) nothing would bring the
    // lookup's answer or end the connect: both are waited out as without turns.
    if (!turns.Given() || !QAbstractEventDispatcher::instance()) {
        if (socket_->waitForConnected(connectTimeoutMs_)) return true;
        connectFailure_ = socket_->errorString().toStdString();
        return false;
    }
    // Qt's waitForConnected looks a name up in one blocking call and gives up
    // the connection when its time runs out: neither can be cut into slices.
    // The lookup's answer comes through Qt's event loop instead (run in a
    // turn), and the connect is watched on the descriptor; once that is
    // writable, the connect has ended and waitForConnected returns at once
    // (but for a failed address followed by another, which it then tries).
    const QDeadlineTimer deadline(connectTimeoutMs_);
    while (true) {
        const QAbstractSocket::SocketState state = socket_->state();
        if (state == QAbstractSocket::ConnectedState) return true;
        if (state == QAbstractSocket::UnconnectedState) {
            connectFailure_ = socket_->errorString().toStdString();
            return false;
        }
        if (deadline.hasExpired()) {
            // In the words Qt uses when waitForConnected runs out of time.
            connectFailure_ =
                QCoreApplication::translate("QAbstractSocket", "Socket operation timed out")
                    .toStdString();
            return false;
        }
        const int slice = turns.Slice(RemainingMs(deadline));
        const int fd =
            state == QAbstractSocket::ConnectingState ? ConnectingDescriptor(*socket_) : -1;
        if (fd >= 0) {
            pollfd look{fd, POLLOUT, 0};
            if (::poll(&look, 1, slice) > 0) {
                const int left = RemainingMs(deadline);
                if (left > 0) socket_->waitForConnected(left);
            }
        } else if (state == QAbstractSocket::ConnectingState) {
            // No notifier watches the connect: it is waited out as without turns.
            if (!socket_->waitForConnected(RemainingMs(deadline))) {
                connectFailure_ = socket_->errorString().toStdString();
                return false;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        turns.Take();
    }
}

void TcpConnection::Secure(const std::string& host, OpenTurns& turns) {
    auto& socket = static_cast<QSslSocket&>(*socket_);
    if (Security().mode == ConnectionSecurity::kStartTls) {
        const StlsOutcome outcome = NegotiateStls(socket, connectTimeoutMs_, turns);
        replay_ = outcome.greeting;
        // A refused greeting goes to the client as it is, which ends the
        // session on it; nothing else is sent.
        if (!outcome.upgrade) return;
    }
    RunTlsHandshake(socket, Security(), QString::fromStdString(host), connectTimeoutMs_, turns);
}

void TcpConnection::TakeDescriptor() {
    // Qt reads nothing before it is asked to; should it have, those bytes
    // are handed out first.
    if (socket_->bytesAvailable() > 0) replay_ = socket_->readAll().toStdString();
    const int fd = ::fcntl(static_cast<int>(socket_->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        socket_->abort();
        socket_.reset();
        replay_.clear();
        if (OnDisconnected) OnDisconnected();
        throw SocketError(reason);
    }
    // Closing Qt's descriptor sends nothing while this one still refers to
    // the socket: the connection stays as it is, and no notifier of Qt's
    // watches it any more.
    socket_->abort();
    socket_.reset();
    fd_ = fd;
    // Blocking, so that a read waits for bytes itself (bounded by
    // SO_RCVTIMEO): the wait and the read are one system call. Every other
    // call says MSG_DONTWAIT.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    receiveTimeoutMs_ = -1;
}

bool TcpConnection::FlushOutbox() const {
    while (!outbox_.empty()) {
        const ssize_t sent =
            ::send(fd_, outbox_.data(), outbox_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            outbox_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && WouldBlock(errno)) {
            return true;
        } else {
            outbox_.clear();
            return false;
        }
    }
    return true;
}

bool TcpConnection::PollDescriptor(int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    // The clock is read only when held bytes make a wait end early.
    Clock::time_point deadline;
    bool timed = false;
    while (true) {
        pollfd look{fd_, static_cast<short>(POLLIN | POLLRDHUP | (outbox_.empty() ? 0 : POLLOUT)),
                    0};
        const int ready = ::poll(&look, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // The peer's end (its last bytes may still wait), a reset, an error:
        // the session is over either way.
        if (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) peerClosed_ = true;
        if ((look.revents & POLLOUT) && !FlushOutbox()) peerClosed_ = true;
        if ((look.revents & POLLIN) || peerClosed_) return true;
        // Only room to send came: wait on for the rest of the time.
        if (timeoutMs == 0) return false;
        const Clock::time_point now = Clock::now();
        if (!timed) {
            timed = true;
            deadline = now + std::chrono::milliseconds(timeoutMs);
        }
        if (now >= deadline) return false;
        timeoutMs = static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    }
}

std::size_t TcpConnection::ReadDescriptor(char* into, std::size_t maxBytes, int timeoutMs) {
    if (maxBytes == 0) return 0;
    if (!outbox_.empty() && !FlushOutbox()) peerClosed_ = true;
    if (timeoutMs > 0 && outbox_.empty() && !peerClosed_) {
        // The common wait: for a reply, with nothing held to send.
        if (timeoutMs != receiveTimeoutMs_) {
            const timeval bound{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0)
                receiveTimeoutMs_ = timeoutMs;
        }
        if (timeoutMs == receiveTimeoutMs_) {
            const ssize_t got = ::recv(fd_, into, maxBytes, 0);
            if (got > 0) return static_cast<std::size_t>(got);
            // Nothing in time, or a signal: the caller asks again.
            if (got < 0 && (WouldBlock(errno) || errno == EINTR)) return 0;
            peerClosed_ = true;
            return 0;
        }
    }
    bool waited = false;
    while (true) {
        const ssize_t got = ::recv(fd_, into, maxBytes, MSG_DONTWAIT);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0) {
            peerClosed_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (!WouldBlock(errno)) {
            // Reset or failed: nothing more will come.
            peerClosed_ = true;
            return 0;
        }
        if (waited || peerClosed_ || !PollDescriptor(timeoutMs)) return 0;
        waited = true;
    }
}

void TcpConnection::Abandon() {
    // Not a byte more: no QUIT, no TLS alert the peer could wait on.
    if (socket_) socket_->abort();
    socket_.reset();
    replay_.clear();
    if (OnDisconnected) OnDisconnected();
    throw;
}

void TcpConnection::Close() {
    if (opening_) {
        // From a turn of Open: the socket is in use below it; Open ends
        // itself once the turn has returned.
        closeAsked_ = true;
        return;
    }
    if (socket_) {
        socket_->abort();
        socket_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    outbox_.clear();
    peerClosed_ = false;
    replay_.clear();
    if (!open_) return;
    open_ = false;
    if (OnDisconnected) OnDisconnected();
}

bool TcpConnection::IsOpen() const {
    // Nothing watches a plain connection between commands: a look tells
    // whether the peer has closed meanwhile.
    if (open_ && Direct() && !peerClosed_) PollDescriptor(0);
    return open_ && !PeerClosed();
}

void TcpConnection::NoteState() {
    if (open_ && socket_ && socket_->state() != QAbstractSocket::ConnectedState) {
        peerClosed_ = true;
    }
}

bool TcpConnection::WaitReadable(int timeoutMs) {
    if (!replay_.empty()) return true;
    if (Direct()) return peerClosed_ || PollDescriptor(timeoutMs);
    if (!socket_) return true;
    if (socket_->bytesAvailable() > 0) return true;
    NoteState();
    if (peerClosed_) return true;
    if (socket_->waitForReadyRead(timeoutMs)) return true;
    NoteState();
    return peerClosed_ || socket_->bytesAvailable() > 0;
}

std::string TcpConnection::Read(std::size_t maxBytes, int timeoutMs) {
    std::string chunk(maxBytes, '\0');
    chunk.resize(ReadInto(chunk.data(), maxBytes, timeoutMs));
    return chunk;
}

std::size_t TcpConnection::ReadInto(char* into, std::size_t maxBytes, int timeoutMs) {
    if (!replay_.empty()) {
        const std::size_t n = replay_.copy(into, maxBytes);
        replay_.erase(0, n);
        return n;
    }
    if (Direct()) return ReadDescriptor(into, maxBytes, timeoutMs);
    if (!socket_) return 0;
    if (socket_->bytesAvailable() == 0) {
        NoteState();
        if (!peerClosed_ && !socket_->waitForReadyRead(timeoutMs)) NoteState();
    }
    const qint64 got = socket_->read(into, static_cast<qint64>(maxBytes));
    if (got <= 0) {
        NoteState();
        return 0;
    }
    return static_cast<std::size_t>(got);
}

std::size_t TcpConnection::Write(const std::string& bytes, int timeoutMs) {
    if (Direct()) {
        if (peerClosed_) throw SocketError("Socket is not connected");
        // Behind any bytes still held, and sent as far as the socket takes them.
        outbox_.append(bytes);
        if (!FlushOutbox()) {
            const std::string reason = std::strerror(errno);
            peerClosed_ = true;
            throw SocketError(reason);
        }
        // What the socket could not take yet goes out while the connection
        // waits, as it would have from Qt's buffer.
        if (!outbox_.empty() && timeoutMs > 0) {
            pollfd look{fd_, POLLOUT, 0};
            if (::poll(&look, 1, timeoutMs) > 0 && !FlushOutbox()) peerClosed_ = true;
        }
        return bytes.size();
    }
    if (!socket_) throw SocketError("Socket is not connected");
    NoteState();
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        throw SocketError("Socket is not connected");
    }
    const qint64 written = socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written < 0) throw SocketError(socket_->errorString().toStdString());
    socket_->waitForBytesWritten(timeoutMs);
    return static_cast<std::size_t>(written);
}

std::size_t TcpConnection::Buffered() const {
    const qint64 socketBytes = socket_ ? socket_->bytesAvailable() : 0;
    return replay_.size() + static_cast<std::size_t>(std::max<qint64>(socketBytes, 0));
}

bool TcpConnection::PeerClosed() const {
    // The window's event loop moves the socket to the unconnected state when
    // the peer closes, even while its last bytes wait unread (a server that
    // ends an idle session says why, then closes): that session is over too.
    return peerClosed_ ||
           (open_ && socket_ && socket_->state() != QAbstractSocket::ConnectedState);
}

}  // namespace skarrow
