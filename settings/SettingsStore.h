#pragma once
// The per-user settings store: a tree of keys holding typed values, kept in
// one SQLite database file (by default
// $XDG_CONFIG_HOME/Quorvane/Skarrow/settings.sqlite, mode 0600).
//
// Keys are named by their full path from the root, "\"-separated
// ("\Software\Quorvane\Skarrow\Options"); empty path parts are skipped, so a
// trailing "\" does no harm and a name can never contain "\". Names of keys and
// values compare without regard to ASCII case and keep the spelling they were
// first written with. A value is either a string (8-bit bytes) or a signed
// 32-bit integer. Subkeys list in ascending order of their names with ASCII
// letters folded to upper case (as the registry lists them), then byte order,
// so the order is the same on every machine.
//
// Every operation is one transaction: a write that returned success survives a
// crash of the process. A file that is not a settings database, or that another
// process keeps locked for longer than the busy timeout, makes operations fail;
// the file is never rewritten or repaired. Verify() says what is wrong with
// such a file, with its path. An existing file that others may read (a mode
// wider than 0600) is made private when the store opens it. Nothing here throws.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Status.h"

struct sqlite3;

namespace skarrow {

class SettingsStore;

/// An open key: the handle the caller opens, uses and closes within one
/// command. It names the key by path; it does not lock it.
class StoreKey {
public:
    /// The full path as it was opened.
    const std::string& path() const { return path_; }

    /// Whether the key has a value called name; fails when the key is gone or
    /// the store cannot be read.
    Result<bool> ValueExists(std::string_view name) const;
    /// The text of a string value up to its first zero byte; "" when absent.
    /// Fails when the value is an integer, the key is gone or the store fails.
    Result<std::string> ReadString(std::string_view name) const;
    /// Creates or replaces name as a string value.
    Status WriteString(std::string_view name, std::string_view text);
    /// The number; fails when the value is absent or a string.
    Result<std::int32_t> ReadInteger(std::string_view name) const;
    /// Creates or replaces name as an integer value.
    Status WriteInteger(std::string_view name, std::int32_t number);
    /// Removes the value; an absent value is no error.
    Status DeleteValue(std::string_view name);
    /// The names of the direct subkeys, in the store's listing order.
    Result<std::vector<std::string>> SubkeyNames() const;

private:
    friend class SettingsStore;
    StoreKey(SettingsStore* store, std::string path) : store_(store), path_(std::move(path)) {}

    SettingsStore* store_;
    std::string path_;
};

class SettingsStore {
public:
    /// How long an operation waits for another process's lock before failing.
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    /// The per-user store at DefaultPath().
    SettingsStore();
    /// The store in the file at path (folders and file created as needed).
    explicit SettingsStore(std::string path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// $XDG_CONFIG_HOME/Quorvane/Skarrow/settings.sqlite, with ~/.config when
    /// XDG_CONFIG_HOME is unset or not absolute.
    static std::string DefaultPath();

    /// The database file.
    const std::string& path() const { return path_; }

    /// Whether the file can be used as a settings store (a new, empty file is
    /// made one). The failure says "Cannot use the settings store <path>: "
    /// and what is wrong; the file is left as it is.
    Status Verify();
    /// What opening the store changed and the user should hear of once: that
    /// a file others could read was made private. Empty when nothing changed.
    const std::string& Notice() const { return notice_; }

    /// Opens the key at path; with create, the missing keys along the path are
    /// created. Fails when the key is absent (without create) or the store fails.
    Result<StoreKey> OpenKey(std::string_view path, bool create);
    /// Whether the key at path exists; fails only when the store fails.
    Result<bool> KeyExists(std::string_view path);
    /// Removes the key at path with all its subkeys and values. Fails when it
    /// does not exist, names the root, or the store fails.
    Status DeleteKey(std::string_view path);

    /// The database connection (defined in the source file).
    struct Db;

private:
    friend struct StoreAccess;

    std::string path_;
    std::string notice_;
    int busyTimeoutMs_;
    std::unique_ptr<Db> db_;
};

}  // namespace skarrow
