#pragma once
// Which listed messages are new to the user, per account. The check marks
// the rows of messages that no earlier check of the account saw (from the
// remembered unique ids; without them every row). On top of that the window
// remembers, for its own life, the messages it has listed (by unique id, else
// by stored text): a message is new at the first check that lists it in the
// message list, and it is announced (a notification, or that list) at most
// once.

#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "check/MessageTable.h"

namespace skarrow {

class NewMessages {
public:
    /// What a check found: the rows not seen in the list before (marks[r] for
    /// row r), how many of them there are and how many of those are ticked,
    /// and how many of them had not been announced yet, with their ticked ones.
    struct Found {
        std::vector<bool> marks;
        int fresh = 0;
        int freshTicked = 0;
        int unannounced = 0;
        int unannouncedTicked = 0;
    };

    /// After a completed check of account listed in the window: marks the rows
    /// not listed there at its earlier checks (they are its new count until
    /// its next check); from now on they are seen and announced, and messages
    /// gone from the mailbox are forgotten.
    Found Listed(const std::string& account, const MessageTable& table);
    /// After a completed check of account in the background: counts the rows
    /// not yet seen in the list, and announces those not announced before.
    Found CheckedInBackground(const std::string& account, const MessageTable& table);

    /// The messages of account not yet seen in the list, at its last check.
    int NewCount(const std::string& account) const;
    /// Forgets every account not named in accounts (deleted or renamed).
    void Keep(const std::vector<std::string>& accounts);

private:
    using Keys = std::unordered_set<std::size_t>;
    struct Memory {
        Keys seen;
        Keys announced;
        int newCount = 0;
    };
    /// The key of each row, in row order.
    static std::vector<std::size_t> RowKeys(const MessageTable& table);
    static Found Compare(const Memory& memory, const std::vector<std::size_t>& keys,
                         const MessageTable& table);

    std::map<std::string, Memory> accounts_;
};

}  // namespace skarrow
