// The settings store on SQLite. The file holds two tables:
//
//   keys(id, parent, name)              the key tree; the root is id 1, name ""
//   vals(key, name, type, data)         typed values; type 1 = string (data is
//                                       a blob of bytes), 4 = integer
//
// Names are unique per parent without regard to ASCII case (COLLATE NOCASE),
// which also gives the listing order. PRAGMA user_version marks a database of
// ours; a file without our tables is left alone and every operation on it
// fails. The journal is WAL with synchronous=FULL: each operation commits
// before it returns, and a killed process loses nothing it committed.

#include "settings/SettingsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/SqliteTransaction.h"

namespace skarrow {

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kTypeString = 1;   // REG_SZ
constexpr int kTypeInteger = 4;  // REG_DWORD
constexpr sqlite3_int64 kRootId = 1;

const char* const kSchema =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER REFERENCES keys(id),"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  UNIQUE(parent, name));"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL REFERENCES keys(id),"
    "  name TEXT NOT NULL COLLATE NOCASE,"
    "  type INTEGER NOT NULL,"
    "  data,"
    "  PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name) VALUES(1, NULL, '');"
    "PRAGMA user_version = 1;";

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Creates each missing folder of dir, private to the user as XDG asks.
void MakeFolders(const std::string& dir) {
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at == dir.size() || dir[at] == '/') {
            std::string part = dir.substr(0, at);
            ::mkdir(part.c_str(), 0700);
        }
    }
}

// Makes an existing file of this user that others may read private (0600),
// without following a link; returns the old mode when it changed one.
std::optional<mode_t> MakePrivate(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<mode_t> changed;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) == 0) {
        changed = st.st_mode & 07777;
    }
    ::close(fd);
    return changed;
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// True for an empty file and for one that starts with SQLite's header.
bool LooksLikeDatabase(const std::string& path) {
    static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                     'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[sizeof kHeader];
    ssize_t n;
    do {
        n = ::read(fd, head, sizeof head);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n == 0) return true;
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kHeader, sizeof head) == 0;
}

}  // namespace

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return rc_ == SQLITE_OK; }
    Statement& Bind(int i, sqlite3_int64 v) {
        Keep(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& BindText(int i, std::string_view v) {
        // An empty view may carry a null pointer, which would bind NULL.
        Keep(sqlite3_bind_text(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                               SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int i, std::string_view v) {
        // A zero-length blob with a null pointer would bind NULL; "" keeps it a blob.
        Keep(sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                               SQLITE_TRANSIENT));
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (rc_ != SQLITE_OK) return rc_;
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
        return rc;
    }
    sqlite3_int64 Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    int Type(int col) const { return sqlite3_column_type(stmt_, col); }
    std::string Text(int col) const {
        const void* p = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
                 : std::string();
    }
    int rc() const { return rc_; }

private:
    void Keep(int rc) {
        if (rc_ == SQLITE_OK) rc_ = rc;
    }
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

struct SettingsStore::Db {
    std::string path;
    std::string openError;  // why the file could not be opened at all
    sqlite3* handle = nullptr;
    bool ready = false;  // our schema is known to be there

    ~Db() { sqlite3_close_v2(handle); }

    Status Fail(const char* what) const {
        std::string message = what;
        message += ": ";
        message += handle ? sqlite3_errmsg(handle) : openError.c_str();
        return Status::Error(std::move(message));
    }
    Status Exec(const char* sql) const {
        char* error = nullptr;
        if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) == SQLITE_OK) return {};
        std::string message = error ? error : sqlite3_errmsg(handle);
        sqlite3_free(error);
        return Status::Error("settings store: " + message);
    }
};

std::string SettingsStore::DefaultPath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Quorvane/Skarrow/settings.sqlite";
}

SettingsStore::SettingsStore() : SettingsStore(DefaultPath()) {
}

SettingsStore::SettingsStore(std::string path, int busyTimeoutMs)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs), db_(std::make_unique<Db>()) {
    db_->path = path_;
    if (auto slash = path_.rfind('/'); slash != std::string::npos && slash > 0) {
        MakeFolders(path_.substr(0, slash));
    }
    // Create the file ourselves so that it is private from its first byte;
    // SQLite gives its journal files the same mode.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);  // whatever the umask took away, nothing more
        ::close(fd);
    } else if (auto old = MakePrivate(path_)) {
        // A file others could read holds the enciphered passwords: close it
        // to them, and its journal files with it.
        MakePrivate(path_ + "-wal");
        MakePrivate(path_ + "-shm");
        notice_ = "Made the settings store " + path_ + " private: its mode was " +
                  OctalMode(*old) + ", now 0600.";
    }
    if (sqlite3_open_v2(path_.c_str(), &db_->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        db_->openError = db_->handle ? sqlite3_errmsg(db_->handle) : "out of memory";
        const int error = db_->handle ? sqlite3_system_errno(db_->handle) : 0;
        if (error != 0) db_->openError += std::string(" (") + std::strerror(error) + ")";
        sqlite3_close_v2(db_->handle);
        db_->handle = nullptr;
        return;
    }
    sqlite3_busy_timeout(db_->handle, busyTimeoutMs_);
    sqlite3_extended_result_codes(db_->handle, 1);
}

SettingsStore::~SettingsStore() = default;

static Status Ready(SettingsStore::Db& db);

Status SettingsStore::Verify() {
    Status status = Ready(*db_);
    if (status) {
        // The header can be whole while the pages behind it are not: read
        // the key tree once.
        Statement root(db_->handle, "SELECT count(*) FROM keys WHERE id = 1");
        if (root.Step() == SQLITE_ROW && root.Int(0) == 1) return status;
        status = root.rc() == SQLITE_OK || root.rc() == SQLITE_ROW || root.rc() == SQLITE_DONE
                     ? Status::Error("settings store: the key tree has no root")
                     : db_->Fail("cannot read the settings store");
    }
    std::string reason = status.message();
    // The reasons begin with "settings store: " when they come from here.
    if (reason.starts_with("settings store: ")) reason.erase(0, 16);
    return Status::Error("Cannot use the settings store " + path_ + ": " + reason);
}

// Makes sure the connection works on a database of ours, creating the tables
// in a new (empty) file. A file with other content is refused untouched.
static Status Ready(SettingsStore::Db& db) {
    if (!db.handle) return db.Fail("cannot open the settings store");
    if (db.ready) return {};
    // SQLite takes a file too short to hold a header for an empty database
    // and would write over it; only an empty file or one that starts like a
    // database may be opened.
    if (!LooksLikeDatabase(db.path)) {
        return Status::Error("settings store: the file is not a settings database");
    }
    int version = -1;
    {
        Statement s(db.handle, "PRAGMA user_version");
        if (s.Step() != SQLITE_ROW) return db.Fail("cannot read the settings store");
        version = static_cast<int>(s.Int(0));
    }
    if (version == 0) {
        SqliteTransaction t(db.handle, true);
        if (!t.begun()) return db.Fail("cannot lock the settings store");
        int tables = -1;
        {
            Statement s(db.handle, "SELECT count(*) FROM sqlite_schema");
            if (s.Step() != SQLITE_ROW) return db.Fail("cannot read the settings store");
            tables = static_cast<int>(s.Int(0));
        }
        {
            Statement s(db.handle, "PRAGMA user_version");
            if (s.Step() != SQLITE_ROW) return db.Fail("cannot read the settings store");
            version = static_cast<int>(s.Int(0));
        }
        if (version == 0) {
            if (tables != 0) {
                return Status::Error("settings store: the file holds another database");
            }
            if (auto st = db.Exec(kSchema); !st) return st;
            version = kSchemaVersion;
        }
        if (!t.Commit()) return db.Fail("cannot write the settings store");
    }
    if (version != kSchemaVersion) {
        return Status::Error("settings store: unknown database version " +
                                  std::to_string(version));
    }
    // WAL keeps readers going while another process writes; FULL syncs every
    // commit, so a write that returned is on disk.
    if (auto st = db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); !st) return st;
    db.ready = true;
    return {};
}

namespace {

// The id of the key at path, walking down from the root; 0 when a part is
// missing and create is false, -1 on a store failure.
sqlite3_int64 FindKey(sqlite3* db, std::string_view path, bool create) {
    sqlite3_int64 id = kRootId;
    for (const std::string& part : SplitPath(path)) {
        Statement find(db, "SELECT id FROM keys WHERE parent = ?1 AND name = ?2");
        find.Bind(1, id).BindText(2, part);
        int rc = find.Step();
        if (rc == SQLITE_ROW) {
            id = find.Int(0);
            continue;
        }
        if (rc != SQLITE_DONE) return -1;
        if (!create) return 0;
        Statement add(db, "INSERT INTO keys(parent, name) VALUES(?1, ?2)");
        add.Bind(1, id).BindText(2, part);
        if (add.Step() != SQLITE_DONE) return -1;
        id = sqlite3_last_insert_rowid(db);
    }
    return id;
}

}  // namespace

Result<StoreKey> SettingsStore::OpenKey(std::string_view path, bool create) {
    if (auto st = Ready(*db_); !st) return st;
    SqliteTransaction t(db_->handle, create);
    if (!t.begun()) return db_->Fail("cannot lock the settings store");
    sqlite3_int64 id = FindKey(db_->handle, path, create);
    if (id < 0) return db_->Fail("cannot open the key");
    if (id == 0) return Status::Error("no key " + std::string(path));
    if (!t.Commit()) return db_->Fail("cannot write the settings store");
    return StoreKey(this, std::string(path));
}

Result<bool> SettingsStore::KeyExists(std::string_view path) {
    if (auto st = Ready(*db_); !st) return st;
    SqliteTransaction t(db_->handle, false);
    if (!t.begun()) return db_->Fail("cannot lock the settings store");
    sqlite3_int64 id = FindKey(db_->handle, path, false);
    if (id < 0) return db_->Fail("cannot read the key");
    return id > 0;
}

Status SettingsStore::DeleteKey(std::string_view path) {
    if (auto st = Ready(*db_); !st) return st;
    if (SplitPath(path).empty()) return Status::Error("the root key cannot be deleted");
    SqliteTransaction t(db_->handle, true);
    if (!t.begun()) return db_->Fail("cannot lock the settings store");
    sqlite3_int64 id = FindKey(db_->handle, path, false);
    if (id < 0) return db_->Fail("cannot read the key");
    if (id == 0) return Status::Error("no key " + std::string(path));
    static const char* const kTree =
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";
    Statement vals(
        db_->handle,
        (std::string(kTree) + "DELETE FROM vals WHERE key IN (SELECT id FROM tree)").c_str());
    vals.Bind(1, id);
    if (vals.Step() != SQLITE_DONE) return db_->Fail("cannot delete the key");
    Statement keys(
        db_->handle,
        (std::string(kTree) + "DELETE FROM keys WHERE id IN (SELECT id FROM tree)").c_str());
    keys.Bind(1, id);
    if (keys.Step() != SQLITE_DONE) return db_->Fail("cannot delete the key");
    if (!t.Commit()) return db_->Fail("cannot write the settings store");
    return {};
}

// --- Values of an open key ---------------------------------------------------

namespace {

// Runs body(db, keyId) in one transaction on the key at path; a key deleted
// since it was opened is a failure.
template <class Body>
auto OnKey(SettingsStore::Db& db, const std::string& path, bool write, Body body)
    -> decltype(body(db.handle, sqlite3_int64{})) {
    if (auto st = Ready(db); !st) return st;
    SqliteTransaction t(db.handle, write);
    if (!t.begun()) return db.Fail("cannot lock the settings store");
    sqlite3_int64 id = FindKey(db.handle, path, false);
    if (id < 0) return db.Fail("cannot read the key");
    if (id == 0) return Status::Error("no key " + path);
    auto result = body(db.handle, id);
    if (!result.ok()) return result;
    if (!t.Commit()) return db.Fail("cannot write the settings store");
    return result;
}

struct Value {
    bool exists = false;
    int type = 0;
    std::string text;
    sqlite3_int64 number = 0;
};

Result<Value> ReadValue(SettingsStore::Db& db, sqlite3_int64 key, std::string_view name) {
    Statement s(db.handle, "SELECT type, data FROM vals WHERE key = ?1 AND name = ?2");
    s.Bind(1, key).BindText(2, name);
    int rc = s.Step();
    if (rc == SQLITE_DONE) return Value{};
    if (rc != SQLITE_ROW) return db.Fail("cannot read the value");
    Value v;
    v.exists = true;
    v.type = static_cast<int>(s.Int(0));
    if (v.type == kTypeString) {
        v.text = s.Text(1);
    } else {
        v.number = s.Int(1);
    }
    return v;
}

}  // namespace

// Friends of StoreKey reach the store's database through this.
struct StoreAccess {
    static SettingsStore::Db& Of(SettingsStore* store) { return *store->db_; }
};

Result<bool> StoreKey::ValueExists(std::string_view name) const {
    auto& db = StoreAccess::Of(store_);
    return OnKey(db, path_, false, [&](sqlite3*, sqlite3_int64 key) -> Result<bool> {
        auto v = ReadValue(db, key, name);
        if (!v) return v.status();
        return v.value().exists;
    });
}

Result<std::string> StoreKey::ReadString(std::string_view name) const {
    auto& db = StoreAccess::Of(store_);
    return OnKey(db, path_, false, [&](sqlite3*, sqlite3_int64 key) -> Result<std::string> {
        auto v = ReadValue(db, key, name);
        if (!v) return v.status();
        if (!v.value().exists) return std::string();
        if (v.value().type != kTypeString) {
            return Status::Error("the value " + std::string(name) + " is not a string");
        }
        std::string text = std::move(v.value().text);
        if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        return text;
    });
}

Result<std::int32_t> StoreKey::ReadInteger(std::string_view name) const {
    auto& db = StoreAccess::Of(store_);
    return OnKey(db, path_, false, [&](sqlite3*, sqlite3_int64 key) -> Result<std::int32_t> {
        auto v = ReadValue(db, key, name);
        if (!v) return v.status();
        if (!v.value().exists) return Status::Error("no value " + std::string(name));
        if (v.value().type != kTypeInteger) {
            return Status::Error("the value " + std::string(name) + " is not an integer");
        }
        return static_cast<std::int32_t>(v.value().number);
    });
}

namespace {

Status WriteValue(SettingsStore::Db& db, const std::string& path, std::string_view name,
                       int type, std::string_view text, sqlite3_int64 number) {
    auto result = OnKey(db, path, true, [&](sqlite3* h, sqlite3_int64 key) -> Result<bool> {
        // The name keeps the spelling it was first written with.
        Statement s(h,
                    "INSERT INTO vals(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, "
                    "data = excluded.data");
        s.Bind(1, key).BindText(2, name).Bind(3, type);
        if (type == kTypeString) {
            s.BindBlob(4, text);
        } else {
            s.Bind(4, number);
        }
        if (s.Step() != SQLITE_DONE) return db.Fail("cannot write the value");
        return true;
    });
    return result.status();
}

}  // namespace

Status StoreKey::WriteString(std::string_view name, std::string_view text) {
    return WriteValue(StoreAccess::Of(store_), path_, name, kTypeString, text, 0);
}

Status StoreKey::WriteInteger(std::string_view name, std::int32_t number) {
    return WriteValue(StoreAccess::Of(store_), path_, name, kTypeInteger, {}, number);
}

Status StoreKey::DeleteValue(std::string_view name) {
    auto& db = StoreAccess::Of(store_);
    auto result = OnKey(db, path_, true, [&](sqlite3* h, sqlite3_int64 key) -> Result<bool> {
        Statement s(h, "DELETE FROM vals WHERE key = ?1 AND name = ?2");
        s.Bind(1, key).BindText(2, name);
        if (s.Step() != SQLITE_DONE) return db.Fail("cannot delete the value");
        return true;
    });
    return result.status();
}

Result<std::vector<std::string>> StoreKey::SubkeyNames() const {
    auto& db = StoreAccess::Of(store_);
    return OnKey(db, path_, false,
                 [&](sqlite3* h, sqlite3_int64 key) -> Result<std::vector<std::string>> {
                     // Letters folded to upper case, as the registry lists
                     // them (so "_" sorts after the letters); ties broken by
                     // bytes so the order never depends on insertion.
                     Statement s(h,
                                 "SELECT name FROM keys WHERE parent = ?1 "
                                 "ORDER BY upper(name) COLLATE BINARY, name COLLATE BINARY");
                     s.Bind(1, key);
                     std::vector<std::string> names;
                     int rc;
                     while ((rc = s.Step()) == SQLITE_ROW) names.push_back(s.Text(0));
                     if (rc != SQLITE_DONE) return db.Fail("cannot list the subkeys");
                     return names;
                 });
}

}  // namespace skarrow
