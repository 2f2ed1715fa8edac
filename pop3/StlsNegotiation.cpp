// Reads whole lines only, each at most 1024 bytes (RFC 2449 allows 512 for a
// CAPA line), and at most 64 KiB of capabilities, so that a hostile server can
// neither feed it without end nor make it take half a line for a reply.

#include "StlsNegotiation.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include "Capabilities.h"
#include "OpenTurns.h"
#include "Pop3Texts.h"
#include "SecureConnectionError.h"
#include "TlsTexts.h"

namespace skarrow {

namespace {

using Reason = SecureConnectionError::Reason;

constexpr qint64 kMaxLine = 1024;
constexpr qint64 kMaxCapabilities = 64 * 1024;

std::string Sentence(const char* pattern, const char* reason) {
    std::string out = pattern;
    out.replace(out.find("%s"), 2, reason);
    return out;
}

[[noreturn]] void Fail(const char* reason) {
    throw SecureConnectionError(Reason::kHandshakeFailed,
                                Sentence(tlstexts::kHandshakeFailed, reason));
}

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// Why a line could not be read.
enum class LineFailure { kNone, kClosed, kSilent, kTooLong };

// A turn may read the socket itself (Qt's event loop runs in it), so that
// what arrived is looked at again before each wait.
LineFailure TryReadLine(QTcpSocket& socket, const QDeadlineTimer& deadline, OpenTurns& turns,
                        QByteArray& line) {
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() >= kMaxLine) return LineFailure::kTooLong;
        if (socket.state() != QAbstractSocket::ConnectedState) return LineFailure::kClosed;
        if (deadline.hasExpired()) return LineFailure::kSilent;
        if (!socket.waitForReadyRead(turns.Slice(Remaining(deadline))) &&
            socket.state() != QAbstractSocket::ConnectedState && !socket.canReadLine()) {
            return LineFailure::kClosed;
        }
        turns.Take();
    }
    line = socket.readLine(kMaxLine + 1);
    return line.endsWith('\n') ? LineFailure::kNone : LineFailure::kTooLong;
}

// A line of a reply after the greeting, which must come by deadline.
QByteArray ReadLine(QTcpSocket& socket, const QDeadlineTimer& deadline, OpenTurns& turns) {
    QByteArray line;
    switch (TryReadLine(socket, deadline, turns, line)) {
        case LineFailure::kNone:
            break;
        case LineFailure::kClosed:
            Fail(tlstexts::kServerClosed);
        case LineFailure::kSilent:
            Fail(tlstexts::kServerSilent);
        case LineFailure::kTooLong:
            Fail(tlstexts::kReplyTooLong);
    }
    return line;
}

// The greeting, in the client's words when it does not come.
QByteArray ReadGreeting(QTcpSocket& socket, int timeoutMs, OpenTurns& turns) {
    QByteArray line;
    switch (TryReadLine(socket, QDeadlineTimer(timeoutMs), turns, line)) {
        case LineFailure::kNone:
            break;
        case LineFailure::kClosed:
            throw GreetingMissingError(pop3texts::kConnectionClosed, false);
        case LineFailure::kSilent:
            throw GreetingMissingError(pop3texts::NoAnswerText((timeoutMs + 999) / 1000), true);
        case LineFailure::kTooLong:
            throw GreetingMissingError(pop3texts::kReplyTooLong, false);
    }
    return line;
}

void Send(QTcpSocket& socket, const QByteArray& command, const QDeadlineTimer& deadline,
          OpenTurns& turns) {
    if (socket.write(command) != command.size()) Fail(tlstexts::kServerClosed);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired()) Fail(tlstexts::kServerSilent);
        if (!socket.waitForBytesWritten(turns.Slice(Remaining(deadline))) &&
            socket.state() != QAbstractSocket::ConnectedState) {
            Fail(tlstexts::kServerClosed);
        }
        turns.Take();
    }
}

QByteArray Chomp(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line;
}

// The capabilities of the plain-text session, read to the end of the reply;
// empty when CAPA is refused. They are not kept: after STLS only what the
// server says under TLS counts (RFC 2595).
Capabilities ReadCapabilities(QTcpSocket& socket, const QDeadlineTimer& deadline,
                              OpenTurns& turns) {
    if (!ReadLine(socket, deadline, turns).startsWith("+OK")) return {};
    std::string text = "\n";
    qint64 total = 0;
    while (true) {
        const QByteArray line = Chomp(ReadLine(socket, deadline, turns));
        total += line.size();
        if (total > kMaxCapabilities) Fail(tlstexts::kReplyTooLong);
        if (line == ".") return Capabilities::FromReplyText(text);
        text.append(line.constData(), static_cast<std::size_t>(line.size()));
        text += '\n';
    }
}

}  // namespace

StlsOutcome NegotiateStls(QTcpSocket& socket, int timeoutMs, OpenTurns& turns) {
    StlsOutcome outcome;
    const QByteArray greeting = ReadGreeting(socket, timeoutMs, turns);
    outcome.greeting = greeting.toStdString();
    // The client judges a reply by its first four characters, trimmed.
    if (greeting.left(4).trimmed() == "-ERR") return outcome;

    // Each command and its reply have the whole timeout.
    const QDeadlineTimer capaDeadline(timeoutMs);
    Send(socket, "CAPA\r\n", capaDeadline, turns);
    if (!ReadCapabilities(socket, capaDeadline, turns).Has("STLS")) {
        throw SecureConnectionError(Reason::kNotOffered, tlstexts::kStlsNotOffered);
    }
    const QDeadlineTimer stlsDeadline(timeoutMs);
    Send(socket, "STLS\r\n", stlsDeadline, turns);
    if (!ReadLine(socket, stlsDeadline, turns).startsWith("+OK")) {
        throw SecureConnectionError(Reason::kRefused, tlstexts::kStlsRefused);
    }
    // Bytes already here would be read as if they had come under TLS.
    if (socket.bytesAvailable() > 0) Fail(tlstexts::kDataBeforeTls);
    outcome.upgrade = true;
    return outcome;
}

}  // namespace skarrow
