#include "FakeConnection.h"

#include <algorithm>

namespace skarrow::testsupport {

using Kind = ScriptStep::Kind;

FakeConnection::FakeConnection(Script script) : script_(std::move(script)) {
}

FakeConnection::FakeConnection(const std::vector<std::string>& lines)
    : script_(ParseScript(lines)) {
}

std::vector<std::string> FakeConnection::ExpectedWrites() const {
    return testsupport::ExpectedWrites(script_);
}

bool FakeConnection::Drained() const {
    for (std::size_t i = pos_; i < script_.size(); ++i) {
        if (script_[i].kind != Kind::Pause && script_[i].kind != Kind::Hang) return false;
    }
    return true;
}

ScriptStep* FakeConnection::Current() {
    while (pos_ < script_.size()) {
        ScriptStep& step = script_[pos_];
        if (step.kind == Kind::Expect) {
            if (!ungated_ && expectsPassed_ >= writes_.size()) return nullptr;
            ++expectsPassed_;
            ++pos_;
        } else if (step.kind == Kind::Pause && step.ms <= 0) {
            ++pos_;
        } else {
            return &step;
        }
    }
    return nullptr;
}

void FakeConnection::Open(const std::string& host, bool isAddress, int port) {
    opens_.push_back({host, isAddress, port});
    if (!failOpen_.empty()) {
        const std::string reason = failOpen_;
        failOpen_.clear();
        if (OnDisconnected) OnDisconnected();
        throw SocketError(reason);
    }
    open_ = true;
    peerClosed_ = false;
    if (OnConnected) OnConnected();
}

void FakeConnection::Close() {
    ++closeCalls_;
    if (!open_) return;
    open_ = false;
    if (OnDisconnected) OnDisconnected();
}

bool FakeConnection::WaitReadable(int timeoutMs) {
    if (PeerClosed()) return true;
    ScriptStep* step = Current();
    if (step && step->kind == Kind::Send) return true;
    if (step && step->kind == Kind::Close) {
        peerClosed_ = true;
        ++pos_;
        return true;
    }
    if (!step && pos_ >= script_.size() && closeWhenDrained_) {
        peerClosed_ = true;
        return true;
    }
    // A look that does not wait lets no time pass.
    if (timeoutMs <= 0) return false;
    if (step && step->kind == Kind::Pause) {
        // Each readiness test stands for 200 ms of a server that has not answered yet.
        step->ms -= 200;
        ++emptyReadyTests_;
        return false;
    }
    ++emptyReadyTests_;
    return false;
}

std::string FakeConnection::Read(std::size_t maxBytes, int timeoutMs) {
    if (PeerClosed() || !WaitReadable(timeoutMs) || PeerClosed()) return {};
    ScriptStep& step = *Current();
    // A long step is handed out from an offset, not erased from the front,
    // so that a reply of megabytes costs no more than its length.
    const std::size_t n = std::min(maxBytes, step.bytes.size() - offset_);
    std::string chunk = step.bytes.substr(offset_, n);
    offset_ += n;
    if (offset_ == step.bytes.size()) {
        offset_ = 0;
        ++pos_;
    }
    return chunk;
}

std::size_t FakeConnection::Write(const std::string& bytes, int /*timeoutMs*/) {
    if (failWrites_) throw SocketError("Write failed");
    if (!open_) throw SocketError("Socket is not connected");
    // Commands sent ahead go out several in one write; each is an entry of
    // its own, as the script lists them.
    ++writeCalls_;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        writes_.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return bytes.size();
}

}  // namespace skarrow::testsupport
