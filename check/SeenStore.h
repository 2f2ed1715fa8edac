#pragma once
// What the checks of a mailbox remember of the messages they listed: each
// message's unique id with the stored text fetched for it and the lines count
// it was fetched with. A check asks it before TOP and fetches only what it
// does not hold; the row is then made again from the remembered text, so it
// is the row a full check would make. An interface, so that the session can be
// tested without a file; SqliteSeenStore keeps it in a file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skarrow {

/// The mailbox the ids belong to: ids are unique within one mailbox only.
struct SeenMailbox {
    std::string host;
    int port = 110;
    std::string user;
};

/// One message a check fetched: its id, its stored text, the body lines asked for.
struct SeenText {
    std::string_view id;
    std::string_view text;
    int lines = 0;
};

class SeenStore {
public:
    virtual ~SeenStore() = default;

    /// Looks up ids (ids[i]; empty ones are skipped) for the mailbox and calls
    /// found(i, text) for each one an earlier check remembered: text points to
    /// its stored text (which found may move away) when it was fetched with
    /// `lines` body lines, and is null otherwise. A store that cannot be read
    /// finds nothing (see TakeNotice).
    virtual void Recall(const SeenMailbox& mailbox, const std::vector<std::string>& ids, int lines,
                        const std::function<void(std::size_t, std::string*)>& found) = 0;

    /// Everything remembered of the mailbox, read before its ids are known:
    /// found(id, text) once for each message, text as Recall gives it (null
    /// when it was fetched with another lines count or is not kept; found
    /// may move it away). found returns false to end the reading there. A
    /// check calls this on a thread of its own while it logs on, and the
    /// checks of other accounts may use the store meanwhile: a store that
    /// reads ahead takes its calls from any thread, one at a time. False when
    /// this store does not read ahead, or could not be read (the check then
    /// asks Recall once it has the ids).
    virtual bool ReadAhead(const SeenMailbox& mailbox, int lines,
                           const std::function<bool(std::string_view, std::string*)>& found) {
        (void)mailbox;
        (void)lines;
        (void)found;
        return false;
    }

    /// How many ids of onServer the check found remembered, when it does not say.
    static constexpr std::size_t kFoundUnknown = static_cast<std::size_t>(-1);

    /// After a check that listed the whole mailbox: keeps the fetched texts and
    /// forgets every id of the mailbox that is not in onServer (ids[i]; empty
    /// ones are skipped). `found` is how many ids of onServer the check found
    /// remembered: a mailbox that holds just that many ids has none that is
    /// gone, and a store may then spare itself the search. A failure only
    /// costs the next check its savings.
    virtual void Remember(const SeenMailbox& mailbox, const std::vector<std::string>& onServer,
                          const std::vector<SeenText>& fetched,
                          std::size_t found = kFoundUnknown) = 0;

    /// A sentence for the user when the store had to be set up anew or could
    /// not be used; empty when there is nothing to say. Each is handed out once.
    virtual std::string TakeNotice() = 0;
};

}  // namespace skarrow
