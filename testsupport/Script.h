#pragma once
// A conversation between a POP3 client and a server written down the way
// protocol transcripts are, one step per line, shared by FakeConnection and
// ScriptedServer:
//
//   "S: +OK ready\r\n"   the server sends these bytes (one send, one read)
//   "S:"                 a send of nothing: the read yields no bytes
//   "C: USER bob\r\n"    the client is expected to send these bytes
//   "P: 250"             the server pauses 250 ms (ScriptedServer only)
//   "X"                  the server closes the connection here
//   "H"                  the server never answers again (hangs until closed)
//
// The bytes after "S: " and "C: " are taken exactly, line ends included.

#include <string>
#include <vector>

namespace skarrow::testsupport {

struct ScriptStep {
    enum class Kind { Send, Expect, Pause, Close, Hang };
    Kind kind;
    std::string bytes;  // Send, Expect
    int ms = 0;         // Pause
};

using Script = std::vector<ScriptStep>;

/// Parses transcript lines; throws std::invalid_argument on a line of no known form.
Script ParseScript(const std::vector<std::string>& lines);

/// The concatenated bytes of every "C:" step: what the client must have sent.
std::vector<std::string> ExpectedWrites(const Script& script);

}  // namespace skarrow::testsupport
