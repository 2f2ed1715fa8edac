#pragma once
// The plain-text start of a POP3 session that goes on under TLS (RFC 2595):
// read the greeting, ask CAPA, and send STLS when CAPA lists it. These two
// commands are all that ever crosses the network in plain text on such a
// session; whatever goes wrong ends it before anything else is sent.

#include <string>

class QTcpSocket;

namespace skarrow {

class OpenTurns;

struct StlsOutcome {
    /// The greeting as received, line end included; the POP3 client reads it
    /// as the session's first reply once TLS is up.
    std::string greeting;
    /// True when the server accepted STLS and the handshake may begin; false
    /// when the greeting itself was "-ERR" (nothing was sent: the client then
    /// refuses the greeting as it refuses any other).
    bool upgrade = false;
};

/// Runs the negotiation on a connected socket, giving the greeting and each
/// reply timeoutMs to come. Throws GreetingMissingError when the greeting does
/// not come (the server closes, sends too long a line, or nothing in time): no
/// session has begun, so that is a failed connect. Throws
/// SecureConnectionError when CAPA does not list STLS, STLS is not answered
/// "+OK", the server sends anything after that "+OK", or, after the greeting,
/// closes, sends a line longer than a reply may be, or does not answer in time.
/// Each wait gives the turns of `turns` (OpenStoppedError when they stop it).
StlsOutcome NegotiateStls(QTcpSocket& socket, int timeoutMs, OpenTurns& turns);

}  // namespace skarrow
