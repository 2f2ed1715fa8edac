#pragma once
// Ports for the servers that tests start on 127.0.0.1.

namespace skarrow::testsupport {

/// A TCP port of 127.0.0.1 that nobody listened on a moment ago: bound, read
/// back and let go. Good for a server about to start, and for a port that
/// refuses connections. Throws std::runtime_error when no socket can be had.
int FreePort();

/// A socket listening on a port of 127.0.0.1 that the system chose, with the
/// given queue of connections (close-on-exec; the caller closes it).
struct Listener {
    int fd = -1;
    int port = 0;
};
/// Throws std::runtime_error when no socket can listen.
Listener ListenOnLoopback(int backlog);

}  // namespace skarrow::testsupport
