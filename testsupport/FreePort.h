#pragma once
// Ports for the servers that tests start on 127.0.0.1.

namespace skarrow::testsupport {

/// A TCP port of 127.0.0.1 that nobody listened on a moment ago: bound, read
/// back and let go. Good for a server about to start, and for a port that
/// refuses connections. Throws std::runtime_error when no socket can be had.
int FreePort();

}  // namespace skarrow::testsupport
