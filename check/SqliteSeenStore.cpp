// The file: PRAGMA user_version is the format version (kFormatVersion), and
//   mailboxes(id, host, port, user, used)  one row per account checked;
//                                          used grows with every check
//   messages(mailbox, uid, lines, size, text)
//                                          one row per message seen; text is
//                                          the stored text fetched with
//                                          `lines` body lines, or NULL when it
//                                          is not kept (too large, or given
//                                          up for the size bound): the id
//                                          still counts as seen.
//   totals(bytes)                          one row: the sizes of all texts
//                                          kept, brought up to date in the
//                                          transaction of every change, so
//                                          that keeping the bound reads no
//                                          text

#include "check/SqliteSeenStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "check/CheckTexts.h"
#include "common/SqliteStatement.h"
#include "common/SqliteTransaction.h"

namespace skarrow {

namespace {


bool Damaged(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Host names are compared without regard to case.
std::string HostKey(const std::string& host) {
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

constexpr const char* kCreate =
    "CREATE TABLE mailboxes(id INTEGER PRIMARY KEY, host TEXT NOT NULL, port INTEGER NOT NULL, "
    "user TEXT NOT NULL, used INTEGER NOT NULL, UNIQUE(host, port, user));"
    "CREATE TABLE messages(mailbox INTEGER NOT NULL, uid TEXT NOT NULL, lines INTEGER NOT NULL, "
    "size INTEGER NOT NULL, text BLOB, PRIMARY KEY(mailbox, uid));"
    "CREATE TABLE totals(bytes INTEGER NOT NULL);"
    "INSERT INTO totals(bytes) VALUES(0);";

}  // namespace

struct SqliteSeenStore::Db {
    sqlite3* handle = nullptr;
    bool ready = false;
    bool triedRebuild = false;
    ~Db() { Close(); }
    void Close() {
        sqlite3_close_v2(handle);
        handle = nullptr;
        ready = false;
    }
    int Exec(const char* sql) const { return sqlite3_exec(handle, sql, nullptr, nullptr, nullptr); }
    std::string Error() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }
};

SqliteSeenStore::SqliteSeenStore(std::string path, std::size_t maxBytes, int busyTimeoutMs)
    : path_(std::move(path)),
      maxBytes_(maxBytes),
      busyTimeoutMs_(busyTimeoutMs),
      db_(std::make_unique<Db>()) {
}

SqliteSeenStore::~SqliteSeenStore() = default;

std::string SqliteSeenStore::DefaultPath() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        base = std::string(home) + "/.cache";
    } else {
        return {};
    }
    return base + "/Quorvane/Skarrow/seen.sqlite";
}

void SqliteSeenStore::Note(const std::string& sentence) {
    // Said once: a store that keeps failing would otherwise say it at every check.
    if (noticed_) return;
    noticed_ = true;
    notice_ = sentence;
}

std::string SqliteSeenStore::TakeNotice() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string notice;
    notice.swap(notice_);
    return notice;
}

bool SqliteSeenStore::Open() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        // The cache folder of the user alone.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    // Private from its first byte; SQLite gives its log the same mode.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Note(std::string(texts::kSeenStoreFailed) + path_ + ": cannot be opened");
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    if (sqlite3_open_v2(path_.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        Note(std::string(texts::kSeenStoreFailed) + path_ + ": " + db_->Error());
        db_->Close();
        return false;
    }
    sqlite3_busy_timeout(db_->handle, busyTimeoutMs_);
    return true;
}

// SQLITE_OK, or the code of the failure: a damaged file is left for Rebuild,
// any other failure is noted.
int SqliteSeenStore::SetUp() {
    int rc = SQLITE_OK;
    auto fail = [&](int code) {
        if (code == SQLITE_OK) code = SQLITE_ERROR;
        if (!Damaged(code)) Note(std::string(texts::kSeenStoreFailed) + path_ + ": " + db_->Error());
        return code;
    };
    // Large pages: a remembered text of a few kilobytes then shares its page
    // with others instead of spilling over, and a check reads the file in
    // far fewer, larger pieces. Only a file not yet written takes it.
    rc = db_->Exec("PRAGMA page_size=65536");
    if (rc == SQLITE_OK) rc = db_->Exec("PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK) rc = db_->Exec("PRAGMA synchronous=NORMAL");
    if (rc != SQLITE_OK) return fail(rc);
    SqliteTransaction tx(db_->handle, true);
    if (!tx.begun()) return fail(sqlite3_errcode(db_->handle));
    sqlite3_int64 found = 0;
    bool empty = true;
    {
        // Finished before any table is dropped: a statement still open
        // would hold the tables it read.
        SqliteStatement version(db_->handle, "PRAGMA user_version");
        rc = version.Step();
        if (rc != SQLITE_ROW) return fail(rc);
        found = version.Int(0);
        SqliteStatement tables(db_->handle, "SELECT count(*) FROM sqlite_master");
        rc = tables.Step();
        if (rc != SQLITE_ROW) return fail(rc);
        empty = tables.Int(0) == 0;
    }
    if (found == kFormatVersion && !empty)
        return tx.Commit() ? SQLITE_OK : fail(sqlite3_errcode(db_->handle));
    if (found == 1 && !empty) {
        // The version before the running total holds the same messages: it
        // gets its total once, and keeps what it remembered, so that the
        // first check after an update does not take every message for new.
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(kFormatVersion);
        if (db_->Exec("SELECT count(*) FROM mailboxes;"
                      "CREATE TABLE totals(bytes INTEGER NOT NULL);"
                      "INSERT INTO totals(bytes) SELECT COALESCE(SUM(size), 0) FROM messages;") ==
                SQLITE_OK &&
            db_->Exec(setVersion.c_str()) == SQLITE_OK)
            return tx.Commit() ? SQLITE_OK : fail(sqlite3_errcode(db_->handle));
        // Not the tables that version wrote: set up anew below.
    }
    if (!empty) {
        // Another version's file (or tables of unknown origin): what it holds
        // cannot be trusted to be what this version would fetch.
        Note(std::string(texts::kSeenStoreOtherVersion) + path_);
        SqliteStatement names(db_->handle,
                        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                        "'sqlite_%'");
        std::vector<std::string> drop;
        while (names.Step() == SQLITE_ROW) drop.emplace_back(names.Text(0));
        names.Reset();
        for (const std::string& name : drop) {
            const std::string sql = "DROP TABLE IF EXISTS \"" + name + "\"";
            rc = db_->Exec(sql.c_str());
            if (rc != SQLITE_OK) return fail(rc);
        }
    }
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(kFormatVersion);
    rc = db_->Exec(kCreate);
    if (rc == SQLITE_OK) rc = db_->Exec(setVersion.c_str());
    if (rc != SQLITE_OK) return fail(rc);
    return tx.Commit() ? SQLITE_OK : fail(sqlite3_errcode(db_->handle));
}

void SqliteSeenStore::Rebuild() {
    // A damaged file is replaced as a whole: its log and index go with it.
    db_->Close();
    db_->triedRebuild = true;
    Note(std::string(texts::kSeenStoreBroken) + path_);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path_ + suffix).c_str());
    if (Open() && SetUp() == SQLITE_OK) db_->ready = true;
}

bool SqliteSeenStore::Ready() {
    if (db_->ready) return true;
    if (!db_->handle && !Open()) return false;
    const int rc = SetUp();
    if (rc == SQLITE_OK) {
        db_->ready = true;
        return true;
    }
    // A damaged file is set up anew once; any other failure is tried again
    // at the next check.
    if (!Damaged(rc) || db_->triedRebuild) {
        db_->Close();
        return false;
    }
    Rebuild();
    return db_->ready;
}

void SqliteSeenStore::Recall(const SeenMailbox& mailbox, const std::vector<std::string>& ids,
                             int lines,
                             const std::function<void(std::size_t, std::string*)>& found) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!Ready()) return;
    int rc = SQLITE_OK;
    {
        // One read transaction: the ids found and their texts belong together
        // whatever another process writes meanwhile.
        SqliteTransaction tx(db_->handle, false);
        SqliteStatement box(db_->handle, "SELECT id FROM mailboxes WHERE host=? AND port=? AND user=?");
        const std::string host = HostKey(mailbox.host);  // bound, not copied: outlives the steps
        box.Bind(1, host).Bind(2, mailbox.port).Bind(3, mailbox.user);
        rc = box.Step();
        if (rc == SQLITE_ROW) {
            const sqlite3_int64 id = box.Int(0);
            // The mailbox's rows are read in one pass and matched to the ids
            // listed: one statement, not one search per message.
            std::unordered_multimap<std::string_view, std::size_t> wanted;
            wanted.reserve(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (!ids[i].empty()) wanted.emplace(ids[i], i);
            SqliteStatement message(db_->handle,
                                    "SELECT uid, lines, text FROM messages WHERE mailbox=?");
            message.Bind(1, id);
            std::string text;
            while (!wanted.empty() && (rc = message.Step()) == SQLITE_ROW) {
                const auto [from, to] = wanted.equal_range(message.Text(0));
                if (from == to) continue;
                const bool usable = message.Int(1) == lines && !message.IsNull(2);
                // A server that lists an id twice gets the text for each.
                for (auto match = from; match != to; ++match) {
                    if (usable) text.assign(message.Text(2));
                    found(match->second, usable ? &text : nullptr);
                }
                wanted.erase(from, to);
            }
            message.Reset();
            if (rc == SQLITE_ROW) rc = SQLITE_DONE;
        }
        if (rc == SQLITE_DONE) tx.Commit();
    }
    if (rc == SQLITE_DONE) return;
    if (Damaged(rc)) {
        Rebuild();
        return;
    }
    Note(std::string(texts::kSeenStoreFailed) + path_ + ": " + db_->Error());
}

bool SqliteSeenStore::ReadAhead(const SeenMailbox& mailbox, int lines,
                                const std::function<bool(std::string_view, std::string*)>& found) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!Ready()) return false;
    int rc = SQLITE_OK;
    {
        SqliteTransaction tx(db_->handle, false);
        SqliteStatement box(db_->handle, "SELECT id FROM mailboxes WHERE host=? AND port=? AND user=?");
        const std::string host = HostKey(mailbox.host);
        box.Bind(1, host).Bind(2, mailbox.port).Bind(3, mailbox.user);
        rc = box.Step();
        if (rc == SQLITE_ROW) {
            SqliteStatement message(db_->handle,
                                    "SELECT uid, lines, text FROM messages WHERE mailbox=?");
            message.Bind(1, box.Int(0));
            std::string text;
            bool more = true;
            while (more && (rc = message.Step()) == SQLITE_ROW) {
                const bool usable = message.Int(1) == lines && !message.IsNull(2);
                if (usable) text.assign(message.Text(2));
                more = found(message.Text(0), usable ? &text : nullptr);
            }
            message.Reset();
            if (rc == SQLITE_ROW) rc = SQLITE_DONE;
        }
        if (rc == SQLITE_DONE) tx.Commit();
    }
    if (rc == SQLITE_DONE) return true;
    if (Damaged(rc)) {
        // Set up anew: nothing is remembered now.
        Rebuild();
        return db_->ready;
    }
    Note(std::string(texts::kSeenStoreFailed) + path_ + ": " + db_->Error());
    return false;
}

void SqliteSeenStore::Remember(const SeenMailbox& mailbox, const std::vector<std::string>& onServer,
                               const std::vector<SeenText>& fetched, std::size_t found) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!Ready()) return;
    int rc = SQLITE_OK;
    auto ok = [&](int stepped) {
        rc = stepped;
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    };
    bool done = false;
    {
        SqliteTransaction tx(db_->handle, true);
        if (!tx.begun()) {
            Note(std::string(texts::kSeenStoreFailed) + path_ + ": " + db_->Error());
            return;
        }
        const std::string host = HostKey(mailbox.host);
        // The mailbox becomes the one checked last; it is written only when
        // another was checked after it, so that a check of the same mailbox
        // with nothing new and nothing gone changes no page of the file.
        SqliteStatement add(db_->handle,
                      "INSERT INTO mailboxes(host, port, user, used) VALUES(?, ?, ?, "
                      "(SELECT COALESCE(MAX(used), 0) + 1 FROM mailboxes)) "
                      "ON CONFLICT(host, port, user) DO UPDATE SET used = excluded.used "
                      "WHERE used < excluded.used - 1");
        SqliteStatement box(db_->handle, "SELECT id FROM mailboxes WHERE host=? AND port=? AND user=?");
        sqlite3_int64 id = 0;
        done = ok(add.Bind(1, host).Bind(2, mailbox.port).Bind(3, mailbox.user).Step()) &&
               ok(box.Bind(1, host).Bind(2, mailbox.port).Bind(3, mailbox.user).Step());
        if (done) id = box.Int(0);

        // What the texts kept take, changed by this transaction; written
        // once at its end (a page changed at every row would be written out
        // again and again while a large transaction spills).
        sqlite3_int64 change = 0;

        // Ids gone from the server are gone for good. A mailbox that holds
        // no more ids than the check found among those listed has none gone:
        // counted, not searched (a few milliseconds of 20,480 ids).
        bool anyGone = true;
        if (done && found != kFoundUnknown) {
            SqliteStatement count(db_->handle, "SELECT count(*) FROM messages WHERE mailbox=?");
            done = ok(count.Bind(1, id).Step()) && rc == SQLITE_ROW;
            anyGone = !done || static_cast<std::size_t>(count.Int(0)) != found;
        }
        if (done && anyGone) {
            std::unordered_set<std::string_view> present;
            present.reserve(onServer.size());
            for (const std::string& uid : onServer)
                if (!uid.empty()) present.insert(uid);
            SqliteStatement kept(db_->handle, "SELECT uid FROM messages WHERE mailbox=?");
            kept.Bind(1, id);
            std::vector<std::string> gone;
            while (ok(kept.Step()) && rc == SQLITE_ROW)
                if (!present.contains(kept.Text(0))) gone.emplace_back(kept.Text(0));
            done = rc == SQLITE_DONE;
            SqliteStatement forget(db_->handle,
                                   "DELETE FROM messages WHERE mailbox=? AND uid=? RETURNING size");
            for (std::size_t i = 0; done && i < gone.size(); ++i) {
                if (ok(forget.Reset().Bind(1, id).Bind(2, gone[i]).Step()) && rc == SQLITE_ROW) {
                    change -= forget.Int(0);
                    done = ok(forget.Step());
                } else {
                    done = rc == SQLITE_DONE;
                }
            }
        }

        // A text fetched again (another lines count) takes the place of the
        // one kept, and its room.
        SqliteStatement insert(db_->handle,
                            "INSERT INTO messages(mailbox, uid, lines, size, text) "
                            "VALUES(?, ?, ?, ?, ?) ON CONFLICT(mailbox, uid) DO NOTHING");
        SqliteStatement had(db_->handle, "SELECT size FROM messages WHERE mailbox=? AND uid=?");
        SqliteStatement replace(db_->handle,
                                "UPDATE messages SET lines=?3, size=?4, text=?5 "
                                "WHERE mailbox=?1 AND uid=?2");
        for (std::size_t i = 0; done && i < fetched.size(); ++i) {
            const SeenText& seen = fetched[i];
            if (seen.id.empty()) continue;
            // Too large to keep: seen, fetched again at every check.
            const bool keep = seen.text.size() <= kMaxTextBytes;
            const auto size = keep ? static_cast<sqlite3_int64>(seen.text.size()) : 0;
            const std::string_view text = keep ? seen.text : std::string_view();
            done = ok(insert.Reset().Bind(1, id).Bind(2, seen.id).Bind(3, seen.lines).Bind(4, size)
                          .BindBlob(5, text).Step());
            if (!done) break;
            if (sqlite3_changes(db_->handle) == 1) {
                change += size;
                continue;
            }
            done = ok(had.Reset().Bind(1, id).Bind(2, seen.id).Step()) && rc == SQLITE_ROW;
            if (!done) break;
            change += size - had.Int(0);
            done = ok(replace.Reset().Bind(1, id).Bind(2, seen.id).Bind(3, seen.lines)
                          .Bind(4, size).BindBlob(5, text).Step());
        }

        // Past the bound, the texts of the mailboxes checked longest ago go
        // first; their ids stay seen.
        if (done) {
            SqliteStatement total(db_->handle, "SELECT bytes FROM totals");
            done = ok(total.Step()) && rc == SQLITE_ROW;
            sqlite3_int64 bytes = done ? total.Int(0) + change : 0;
            const auto bound = static_cast<sqlite3_int64>(maxBytes_);
            if (done && bytes > bound) {
                SqliteStatement oldest(db_->handle,
                                 "SELECT m.rowid, m.size FROM messages m JOIN mailboxes b ON "
                                 "b.id = m.mailbox WHERE m.size > 0 ORDER BY b.used, m.rowid");
                SqliteStatement drop(db_->handle,
                               "UPDATE messages SET text = NULL, size = 0 WHERE rowid = ?");
                std::vector<sqlite3_int64> rows;
                while (bytes > bound && ok(oldest.Step()) && rc == SQLITE_ROW) {
                    rows.push_back(oldest.Int(0));
                    bytes -= oldest.Int(1);
                    change -= oldest.Int(1);
                }
                done = rc == SQLITE_DONE || rc == SQLITE_ROW;
                for (std::size_t i = 0; done && i < rows.size(); ++i)
                    done = ok(drop.Reset().Bind(1, rows[i]).Step());
            }
        }
        if (done && change != 0) {
            SqliteStatement total(db_->handle, "UPDATE totals SET bytes = bytes + ?");
            done = ok(total.Bind(1, change).Step());
        }
        if (done) done = tx.Commit();
    }
    if (done) return;
    if (Damaged(rc)) {
        Rebuild();
        return;
    }
    Note(std::string(texts::kSeenStoreFailed) + path_ + ": " + db_->Error());
}

}  // namespace skarrow
