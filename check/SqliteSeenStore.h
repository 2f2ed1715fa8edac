#pragma once
// The seen store of a user: one SQLite file, by default in the user's cache
// folder ($XDG_CACHE_HOME/Quorvane/Skarrow/seen.sqlite, else
// ~/.cache/Quorvane/Skarrow/seen.sqlite), mode 0600, in write-ahead-log mode
// so that the window, its timer and skarrow-check may check the same account
// at once. Every change is one transaction; one call at a time, from any
// thread. A file that is damaged, not a
// database, or of another format version is set up anew (said once); the
// remembered texts are only a cache, so nothing of the user's is lost.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "check/SeenStore.h"

namespace skarrow {

class SqliteSeenStore : public SeenStore {
public:
    /// The format version this program writes (the file's user_version).
    static constexpr int kFormatVersion = 2;
    /// Bound on the texts of all mailboxes together; the mailboxes checked
    /// longest ago go first when it is passed.
    static constexpr std::size_t kDefaultMaxBytes = 256u * 1024u * 1024u;
    /// A text larger than this is fetched again at every check.
    static constexpr std::size_t kMaxTextBytes = 1024u * 1024u;

    /// The store at path; nothing is opened before the first use.
    explicit SqliteSeenStore(std::string path, std::size_t maxBytes = kDefaultMaxBytes,
                             int busyTimeoutMs = 10000);
    ~SqliteSeenStore() override;
    SqliteSeenStore(const SqliteSeenStore&) = delete;
    SqliteSeenStore& operator=(const SqliteSeenStore&) = delete;

    /// The user's store file (see above); empty when no folder can be named.
    static std::string DefaultPath();

    void Recall(const SeenMailbox& mailbox, const std::vector<std::string>& ids, int lines,
                const std::function<void(std::size_t, std::string*)>& found) override;
    bool ReadAhead(const SeenMailbox& mailbox, int lines,
                   const std::function<bool(std::string_view, std::string*)>& found) override;
    void Remember(const SeenMailbox& mailbox, const std::vector<std::string>& onServer,
                  const std::vector<SeenText>& fetched, std::size_t found = kFoundUnknown) override;
    std::string TakeNotice() override;

    const std::string& Path() const { return path_; }

private:
    struct Db;
    bool Ready();
    bool Open();
    int SetUp();
    void Rebuild();
    void Note(const std::string& sentence);

    std::string path_;
    std::size_t maxBytes_;
    int busyTimeoutMs_;
    // Held by every public call: a check reads ahead on a thread of its own,
    // and the window's checks of several accounts share one store, so a
    // check of another account may want it meanwhile.
    std::mutex mutex_;
    std::unique_ptr<Db> db_;
    std::string notice_;
    bool noticed_ = false;
};

}  // namespace skarrow
