#pragma once
// A scripted Connection for tests of Pop3Client and its callers: the server's
// side is a Script (see Script.h), each "S:" step being exactly what one Read
// returns (a step longer than the read limit is handed out over several
// reads), and every command line written is recorded as one entry (a write of
// several commands gives several), so a test can compare the exact bytes sent
// with the script's "C:" steps.
//
// A server step waits for the client: it becomes readable only once the client
// has made as many writes as there are "C:" steps before it, just as a real
// server answers only what it was asked. "P: ms" makes the readiness tests
// find nothing for that long (one test per 200 ms), so the client processes
// messages meanwhile; a test that does not wait (timeout 0) lets no time pass.
// "X" makes the peer close; "H", or a script that has run out, leaves the
// client waiting (WaitReadable false).

#include <cstddef>
#include <string>
#include <vector>

#include "Script.h"
#include "pop3/Connection.h"

namespace skarrow::testsupport {

class FakeConnection : public Connection {
public:
    explicit FakeConnection(Script script = {});
    explicit FakeConnection(const std::vector<std::string>& lines);

    struct OpenCall {
        std::string host;
        bool isAddress = false;
        int port = 0;
    };

    /// Makes the next Open fail: the disconnect notification, then SocketError(reason).
    void FailOpen(std::string reason = "Connection refused") { failOpen_ = std::move(reason); }
    /// Makes every Write raise SocketError although the peer is still there.
    void FailWrites(bool fail) { failWrites_ = fail; }
    /// Server steps no longer wait for the client's writes (used by the fuzzer).
    void SetUngated(bool ungated) { ungated_ = ungated; }
    /// When the script has run out, the peer closes instead of staying silent.
    void SetCloseWhenDrained(bool close) { closeWhenDrained_ = close; }

    /// Every command line written, one entry each, in order.
    const std::vector<std::string>& Writes() const { return writes_; }
    /// Calls of Write.
    int WriteCalls() const { return writeCalls_; }
    /// The "C:" steps of the script: what Writes() must equal after a whole scenario.
    std::vector<std::string> ExpectedWrites() const;
    const std::vector<OpenCall>& Opens() const { return opens_; }
    int CloseCalls() const { return closeCalls_; }
    /// Readiness tests that waited and found nothing to read.
    int EmptyReadyTests() const { return emptyReadyTests_; }
    /// True when every step of the script has been used.
    bool Drained() const;

    void Open(const std::string& host, bool isAddress, int port) override;
    void Close() override;
    bool IsOpen() const override { return open_ && !peerClosed_; }
    bool WaitReadable(int timeoutMs) override;
    std::string Read(std::size_t maxBytes, int timeoutMs) override;
    std::size_t Write(const std::string& bytes, int timeoutMs) override;
    bool PeerClosed() const override { return peerClosed_ || !open_; }

private:
    // Moves past client steps already answered by writes; returns the step the
    // server is at, or nullptr when it waits for the client or has run out.
    ScriptStep* Current();

    Script script_;
    std::size_t pos_ = 0;
    std::size_t offset_ = 0;  // bytes of the current step already read
    std::size_t expectsPassed_ = 0;
    std::vector<std::string> writes_;
    int writeCalls_ = 0;
    std::vector<OpenCall> opens_;
    std::string failOpen_;
    bool failWrites_ = false;
    bool ungated_ = false;
    bool closeWhenDrained_ = false;
    bool open_ = false;
    bool peerClosed_ = false;
    int closeCalls_ = 0;
    int emptyReadyTests_ = 0;
};

}  // namespace skarrow::testsupport
