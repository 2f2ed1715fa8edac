#pragma once
// The logon delays servers ask for (RFC 2449 LOGIN-DELAY: the least number
// of seconds between two logons of one user), remembered per server and user
// with the time of the last logon, so that a check does not log on sooner
// than the server allows, even in the next run of the program.

#include <cstdint>
#include <optional>
#include <string>

namespace skarrow {

/// Whose logons a delay counts: one user on one server.
struct LogonDelayKey {
    std::string host;
    int port = 0;
    std::string user;
};

struct LogonDelayRecord {
    /// Seconds the server asks between logons.
    int delaySeconds = 0;
    /// When the last logon was accepted, in seconds since 1970 (UTC).
    std::int64_t lastLogon = 0;
};

class LogonDelays {
public:
    virtual ~LogonDelays() = default;
    /// The delay remembered for key; nothing when none is.
    virtual std::optional<LogonDelayRecord> Find(const LogonDelayKey& key) = 0;
    /// Remembers record for key; a record without delay forgets key.
    virtual void Remember(const LogonDelayKey& key, const LogonDelayRecord& record) = 0;
};

/// The delays in a small text file, one line per server and user ("host TAB
/// port TAB user TAB delay TAB last logon"), replaced as a whole on every
/// change. A file that cannot be read holds nothing; one that cannot be
/// written is left as it was (the delay is then honoured only in this run).
class LogonDelayFile : public LogonDelays {
public:
    explicit LogonDelayFile(std::string path);

    /// "$XDG_CACHE_HOME/Quorvane/Skarrow/logon-delays", or under "~/.cache" when
    /// XDG_CACHE_HOME is unset; empty when neither names a folder.
    static std::string DefaultPath();

    std::optional<LogonDelayRecord> Find(const LogonDelayKey& key) override;
    void Remember(const LogonDelayKey& key, const LogonDelayRecord& record) override;

private:
    std::string path_;
    // What this run remembered, for a file that cannot be written.
    std::optional<std::pair<LogonDelayKey, LogonDelayRecord>> unwritten_;
};

}  // namespace skarrow
