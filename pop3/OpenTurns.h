#pragma once
// The turns that opening a connection gives its caller. Every wait of Open
// (name lookup, connect, the STLS negotiation, the TLS handshake) is cut into
// slices that end by the next turn, and the turn hook runs between them;
// each wait still ends at its own deadline. A hook that answers false stops
// the open with OpenStoppedError. Without a hook a slice is the whole wait
// and no turn is ever taken, so that the waits are the single blocking calls
// they always were.

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>

#include "Connection.h"
#include "Pop3Texts.h"

namespace skarrow {

class OpenTurns {
public:
    explicit OpenTurns(std::function<bool()> hook) : hook_(std::move(hook)) {}

    bool Given() const { return static_cast<bool>(hook_); }

    /// How long the next wait may block: remainingMs without a hook, else at
    /// most until the next turn is due (never below 1 ms, so that a wait
    /// always waits).
    int Slice(int remainingMs) const {
        if (!hook_) return remainingMs;
        const auto untilTurn =
            std::chrono::duration_cast<std::chrono::milliseconds>(last_ + kInterval - Clock::now());
        const int turnMs = static_cast<int>(std::max<long long>(1, untilTurn.count()));
        return std::max(0, std::min(remainingMs, turnMs));
    }

    /// Runs the hook once a turn is due; throws OpenStoppedError when it
    /// answers false. Does nothing without a hook.
    void Take() {
        if (!hook_) return;
        const Clock::time_point now = Clock::now();
        if (now - last_ < kInterval) return;
        last_ = now;
        const bool goOn = hook_();
        last_ = Clock::now();
        if (!goOn) throw OpenStoppedError(pop3texts::kStopped);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{Connection::kTurnIntervalMs};

    std::function<bool()> hook_;
    Clock::time_point last_ = Clock::now();
};

}  // namespace skarrow
