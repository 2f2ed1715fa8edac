#pragma once
// Learning from mail the user already has: a message file, a folder of them
// (searched through its subfolders, as a maildir's cur/ and new/ are), or an
// mbox file (messages after "From " lines, ">From " unquoted). Each message
// is cut to what a check would have fetched of it, header and the first
// body lines, so that the filter learns what it will later judge.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/LearnedCounts.h"
#include "common/Status.h"

namespace skarrow {

/// The stored text a check fetching `bodyLines` body lines would have made
/// of a whole message (any line breaks). Never fails.
std::string StoredTextOf(std::string_view message, int bodyLines);

/// Calls each(message) for every message at path, in a stable order
/// (folders by name). Fails when path is neither a readable file nor a
/// folder; unreadable files inside a folder are passed over. Once *stop is
/// set (from any thread) no further message is read.
Status ForEachMessage(const std::string& path, const std::function<void(std::string_view)>& each,
                      const std::atomic<bool>* stop = nullptr);

/// What an import did.
struct ImportOutcome {
    std::size_t messages = 0;  // found and learned
    LearnOutcome learned;
    bool stopped = false;      // ended early by the stop flag
};

/// Learns every message at the paths as `kind`, in transactions of a few
/// hundred messages, calling progress(messages so far) after each. Fails at
/// the first path that cannot be read or the first write that fails; what
/// was learned before stays learned. When *stop is set (from any thread) it
/// ends after the transaction under way, with `stopped` set; the messages
/// read since are not learned.
Result<ImportOutcome> ImportMail(LearnedCounts& counts, const std::vector<std::string>& paths,
                                 MailKind kind, int bodyLines,
                                 const std::function<void(std::size_t)>& progress = {},
                                 const std::atomic<bool>* stop = nullptr);

}  // namespace skarrow
