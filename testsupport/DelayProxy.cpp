/*
 * Forwards TCP connections from a loopback port to a target port on loopback, holding each chunk
 * read in either direction for a fixed one-way delay before sending it on. The constructor opens
 * the listening socket and starts a thread running Run, which accepts one client at a time and
 * hands it to Serve; a second client waits in the listen queue until the first connection ends.
 * Serve keeps two Lanes, client to target and target to client, each a queue of chunks stamped
 * with the time they fall due. A byte the destructor writes to the stop pipe wakes whichever poll
 * is waiting, so the thread ends before the sockets are closed.
 */
#include "DelayProxy.h"

#include "FreePort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <stdexcept>
#include <string>

namespace skarrow::testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// One direction: chunks read from one socket, each due at its time.
struct Lane {
    // Descriptors read from and written to; the lane does not close them, Serve and Run do.
    int from = -1;
    int to = -1;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    std::deque<Chunk> held;
    bool closed = false;  // the reading side has ended
};

void NoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Loops because send may take only part of the buffer; fails on an error or a zero-byte send, and
// MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE.
bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

DelayProxy::DelayProxy(int targetPort, std::chrono::milliseconds oneWay)
    : targetPort_(targetPort), oneWay_(oneWay) {
    if (::pipe(stopPipe_) != 0) throw std::runtime_error("pipe failed");
    const Listener listener = ListenOnLoopback(8);
    listenFd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { Run(); });
}

DelayProxy::~DelayProxy() {
    // Set before the byte is written, so a loop that wakes for any reason also sees it and stops.
    stopping_ = true;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &byte, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void DelayProxy::Run() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // A timeout of -1 waits with no limit; only the stop pipe or a poll error ends the loop.
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Serve runs on this thread, so connections are handled strictly one after another.
        Serve(client);
        ::close(client);
    }
}

void DelayProxy::Serve(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
    // If the target refuses, Serve returns at once and Run closes the client.
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (server >= 0) ::close(server);
        return;
    }
    // TCP_NODELAY keeps small chunks from being held back further by the kernel, so the added
    // delay stays at oneWay.
    NoDelay(client);
    NoDelay(server);
    Lane lanes[2];
    lanes[0].from = client;
    lanes[0].to = server;
    lanes[1].from = server;
    lanes[1].to = client;
    while (!stopping_) {
        // Forward what is due, in order; then wait for more bytes or the next due time.
        const Clock::time_point now = Clock::now();
        int waitMs = -1;
        for (Lane& lane : lanes) {
            // Chunks leave in the order read; a later chunk never overtakes an earlier one, since
            // only the front is sent.
            while (!lane.held.empty() && lane.held.front().due <= now) {
                if (!SendAll(lane.to, lane.held.front().bytes)) {
                    ::close(server);
                    return;
                }
                lane.held.pop_front();
            }
            if (lane.held.empty() && lane.closed) {
                // Everything sent before the close has gone through: pass the close on.
                ::shutdown(lane.to, SHUT_WR);
            }
            if (!lane.held.empty()) {
                // Rounded up so poll does not wake before the chunk is due: 0.3 ms left becomes 1
                // ms, not 0; waitMs ends as the smallest wait over both lanes, or -1 when nothing
                // is held.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    lane.held.front().due - now);
                const int ms = static_cast<int>(std::max<long long>(left.count(), 0));
                waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
            }
        }
        if (lanes[0].closed && lanes[1].closed && lanes[0].held.empty() && lanes[1].held.empty())
            break;
        // A closed lane gets descriptor -1, which poll ignores, so an ended stream stops reporting
        // readiness.
        pollfd fds[3] = {{lanes[0].closed ? -1 : client, POLLIN, 0},
                         {lanes[1].closed ? -1 : server, POLLIN, 0},
                         {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, waitMs) < 0 || (fds[2].revents & POLLIN)) break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t n = ::recv(lanes[i].from, buf, sizeof buf, 0);
            // A recv of 0 (peer closed) or an error ends reading on that lane; chunks already held
            // still go out.
            if (n <= 0) {
                lanes[i].closed = true;
                continue;
            }
            // Due time is the read time plus oneWay: with 50 ms, bytes read at t leave at t + 50
            // ms.
            lanes[i].held.push_back(
                {Clock::now() + oneWay_, std::string(buf, static_cast<std::size_t>(n))});
        }
    }
    ::close(server);
}

}  // namespace skarrow::testsupport
