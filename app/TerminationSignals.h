#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in the terminal, the
// terminal going away) end the program like the window's close box: an open
// POP3 session ends with QUIT, so the server carries out its deletions, and the
// program exits with status 0. The signal handler only writes a byte to a pipe;
// the event loop reads it and runs the handler on the window thread.

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace skarrow {

class TerminationSignals {
public:
    /// Installs the signal handlers at once. A signal is handled only in the
    /// event loop, so one that arrives during start-up waits for it.
    TerminationSignals();
    /// Restores the default actions.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    /// What a signal does, called from the event loop.
    void OnSignal(std::function<void()> handler) { handler_ = std::move(handler); }

private:
    void Drain();

    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> handler_;
};

}  // namespace skarrow
