#pragma once
// A real TCP server on 127.0.0.1 that plays a Script (see Script.h) in a
// thread of its own, for tests that need a real socket: TcpConnection itself,
// and windows that connect by host and port. Each accepted connection plays
// the next script of the list; "C:" steps read what the client sent and note
// any difference, "S:" steps are separate sends, "P:" pauses between them let
// a reply arrive split, "X" closes mid-conversation, "H" never answers. After
// its last step a connection stays open until the client closes it.
//
// Waits are bounded (a client that never sends lets the step fail after
// kStepTimeoutMs) so that a broken test ends instead of hanging.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Script.h"

namespace skarrow::testsupport {

class ScriptedServer {
public:
    static constexpr int kStepTimeoutMs = 5000;

    /// Listens on a free port of 127.0.0.1 at once; throws std::runtime_error when it cannot.
    /// With strictTurns, the server notes a mismatch whenever a command has
    /// arrived before the reply to the one before it went out (a client that
    /// pipelines where it was not allowed to); it looks for kTurnWaitMs
    /// before each reply.
    explicit ScriptedServer(std::vector<Script> sessions, bool strictTurns = false);
    static constexpr int kTurnWaitMs = 30;
    /// Stops the thread and closes every socket.
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return port_; }
    /// Everything each connection received, one entry per accepted connection.
    std::vector<std::string> Received() const;
    /// Differences from the scripts ("expected ... got ..."); empty when all went as written.
    std::vector<std::string> Mismatches() const;
    /// Waits until every script has been played (or timeoutMs passed); true when done.
    bool WaitDone(int timeoutMs) const;

private:
    void Run();
    void Play(int fd, const Script& script, std::size_t index);
    void Note(std::string mismatch);

    std::vector<Script> sessions_;
    bool strictTurns_ = false;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::vector<std::string> mismatches_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace skarrow::testsupport
