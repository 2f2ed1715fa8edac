#pragma once
// A TCP proxy on 127.0.0.1 that holds every chunk for a fixed time in each
// direction, keeping their order: a far server made out of a near one, in
// user space (no netem needed). One thread serves every connection in turn;
// each accepted client gets its own connection to the target.

#include <atomic>
#include <chrono>
#include <thread>

namespace skarrow::testsupport {

class DelayProxy {
public:
    /// Listens on a free port of 127.0.0.1 at once and forwards to
    /// 127.0.0.1:targetPort, each chunk delayed by oneWay in its direction
    /// (a round trip costs twice that). Throws std::runtime_error when it
    /// cannot listen.
    DelayProxy(int targetPort, std::chrono::milliseconds oneWay);
    /// Stops the thread and closes every socket.
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int Port() const { return port_; }

private:
    void Run();
    void Serve(int client);

    int targetPort_;
    std::chrono::milliseconds oneWay_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace skarrow::testsupport
