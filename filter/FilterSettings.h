#pragma once
// What the check session and the message actions read of the filter list and
// its options, at the moment they use them. The Setup Filter model implements
// it; tests fake it.

#include <cstdint>
#include <string>
#include <vector>

#include "common/EntryList.h"

namespace skarrow {

class FilterSettings {
public:
    virtual ~FilterSettings() = default;

    /// "Filter mail when receive".
    virtual bool UseFilter() const = 0;
    /// Preview line count, 1 to 30.
    virtual int Lines() const = 0;
    /// "Remember spamer on delete".
    virtual bool Learn() const = 0;
    /// "Do not preview messages": delete without asking.
    virtual bool NoConfirmation() const = 0;
    /// "Show decoded sender and subject": the list shows the readable forms
    /// of From, Subject and Date, and the body preview decodes text parts.
    virtual bool DecodeHeaders() const { return true; }
    /// "Match decoded text too": filter entries also match the decoded From
    /// and Subject.
    virtual bool MatchDecoded() const { return false; }
    /// The master list, in its order.
    virtual const EntryList& Entries() const = 0;
    /// Changes whenever Entries() changes, so that a search structure built
    /// from the entries is rebuilt only then.
    virtual std::uint64_t EntriesGeneration() const = 0;
    /// Learns one sender entry: loads the filter list file, appends the entry,
    /// sorts without regard to case (ties in byte order), shrinks runs of
    /// exactly equal entries to one, saves
    /// the file, then reloads the master list from it. False when the file could
    /// not be read or written (nothing after the failing step is done).
    virtual bool LearnSender(const std::string& entry) = 0;
    /// "Server timeout": seconds the server may send nothing before the
    /// waiting command ends, also the bound on connecting.
    virtual int TimeoutSeconds() const { return kDefaultTimeoutSeconds; }

    static constexpr int kDefaultTimeoutSeconds = 60;
    static constexpr int kMinTimeoutSeconds = 1;
    static constexpr int kMaxTimeoutSeconds = 3600;
};

}  // namespace skarrow
