#include "ScriptedServer.h"

#include "FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace skarrow::testsupport {

namespace {

// Waits until fd is readable or the stop pipe fires; false on stop or timeout.
bool WaitFor(int fd, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    if (n <= 0) return false;
    if (fds[1].revents != 0) return false;
    return fds[0].revents != 0;
}

std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

ScriptedServer::ScriptedServer(std::vector<Script> sessions, bool strictTurns)
    : sessions_(std::move(sessions)), strictTurns_(strictTurns) {
    if (::pipe(stopPipe_) != 0) throw std::runtime_error("pipe failed");
    const Listener listener = ListenOnLoopback(4);
    listenFd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    const char c = 'x';
    [[maybe_unused]] const auto n = ::write(stopPipe_[1], &c, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::vector<std::string> ScriptedServer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> ScriptedServer::Mismatches() const {
    std::lock_guard lock(mutex_);
    return mismatches_;
}

bool ScriptedServer::WaitDone(int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done_) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ScriptedServer::Note(std::string mismatch) {
    std::lock_guard lock(mutex_);
    mismatches_.push_back(std::move(mismatch));
}

void ScriptedServer::Run() {
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        // Waiting for a client has no step limit: the test decides when to connect.
        if (!WaitFor(listenFd_, stopPipe_[0], -1)) break;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        {
            std::lock_guard lock(mutex_);
            received_.emplace_back();
        }
        Play(fd, sessions_[i], i);
        ::close(fd);
    }
    done_ = true;
}

void ScriptedServer::Play(int fd, const Script& script, std::size_t index) {
    std::string pending;  // received but not yet matched against a "C:" step
    bool answering = false;  // the last step read a command: a reply is due
    for (const ScriptStep& step : script) {
        if (strictTurns_ && answering && step.kind == ScriptStep::Kind::Send) {
            pollfd poll{fd, POLLIN, 0};
            if (!pending.empty() || ::poll(&poll, 1, kTurnWaitMs) > 0) {
                char peek[256];
                const ssize_t n = ::recv(fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
                Note("a command came before the reply: " +
                     Printable(pending + std::string(peek, n > 0 ? static_cast<std::size_t>(n) : 0)));
            }
        }
        answering = step.kind == ScriptStep::Kind::Expect;
        switch (step.kind) {
            case ScriptStep::Kind::Send:
                if (::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) {
                    Note("send failed: " + std::string(std::strerror(errno)));
                    return;
                }
                break;
            case ScriptStep::Kind::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case ScriptStep::Kind::Close:
                return;
            case ScriptStep::Kind::Expect: {
                while (pending.size() < step.bytes.size() &&
                       pending.find('\n') == std::string::npos) {
                    if (!WaitFor(fd, stopPipe_[0], kStepTimeoutMs)) {
                        Note("expected " + Printable(step.bytes) + " got " + Printable(pending) +
                             " before the wait ended");
                        return;
                    }
                    char buf[1024];
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) {
                        Note("expected " + Printable(step.bytes) + " but the client closed after " +
                             Printable(pending));
                        return;
                    }
                    pending.append(buf, static_cast<std::size_t>(n));
                    std::lock_guard lock(mutex_);
                    received_[index].append(buf, static_cast<std::size_t>(n));
                }
                const std::size_t lf = pending.find('\n');
                const std::size_t take = lf == std::string::npos ? pending.size() : lf + 1;
                const std::string got = pending.substr(0, take);
                pending.erase(0, take);
                if (got != step.bytes) {
                    Note("expected " + Printable(step.bytes) + " got " + Printable(got));
                }
                break;
            }
            case ScriptStep::Kind::Hang: {
                // Silent until the client goes away or the server is stopped.
                char buf[1024];
                while (WaitFor(fd, stopPipe_[0], -1)) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) return;
                    std::lock_guard lock(mutex_);
                    received_[index].append(buf, static_cast<std::size_t>(n));
                }
                return;
            }
        }
    }
    // The script is played: the connection stays open, and whatever the
    // client still sends is kept, until the client closes or the server stops.
    char buf[1024];
    while (WaitFor(fd, stopPipe_[0], -1)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        std::lock_guard lock(mutex_);
        received_[index].append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace skarrow::testsupport
