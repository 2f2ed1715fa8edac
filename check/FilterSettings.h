#pragma once
// What the check session and the message actions read of the filter list and
// the options, at the moment they use them: the Setup Filter model and the
// terminal tool's filter implement it; tests fake it.

#include <cstdint>
#include <string>
#include <vector>

#include "check/CheckOptions.h"
#include "common/EntryList.h"

namespace skarrow {

class LearnedMail;

class FilterSettings {
public:
    virtual ~FilterSettings() = default;

    /// The options as they are now. The check asks again for every message,
    /// so a change made while it runs counts from the next message on.
    virtual CheckOptions Options() const = 0;
    /// The master list, in its order.
    virtual const EntryList& Entries() const = 0;
    /// Changes whenever Entries() changes, so that a search structure built
    /// from the entries is rebuilt only then.
    virtual std::uint64_t EntriesGeneration() const = 0;
    /// Learns one sender entry: loads the filter list file, appends the entry,
    /// sorts without regard to case (ties in byte order), shrinks runs of
    /// exactly equal entries to one, saves the file, then reloads the master
    /// list from it. False when the file could not be read or written
    /// (nothing after the failing step is done).
    virtual bool LearnSender(const std::string& entry) = 0;
    /// The learned filter of the work folder (its counts beside the filter
    /// list file), or nullptr where there is none: nothing is then scored
    /// or learned.
    virtual LearnedMail* Learned() { return nullptr; }
};

}  // namespace skarrow
