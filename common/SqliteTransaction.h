#pragma once
// The transaction of one operation on a SQLite database: begun at
// construction (IMMEDIATE for a write, so that a second writer waits on the
// busy timeout instead of failing at commit), rolled back unless committed.

#include <sqlite3.h>

namespace skarrow {

class SqliteTransaction {
public:
    SqliteTransaction(sqlite3* db, bool write) : db_(db) {
        begun_ = sqlite3_exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr,
                              nullptr) == SQLITE_OK;
    }
    ~SqliteTransaction() {
        if (begun_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool begun() const { return begun_; }
    bool Commit() {
        done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return done_;
    }

private:
    sqlite3* db_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace skarrow
