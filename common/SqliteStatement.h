#pragma once
// One prepared SQLite statement, reset for every use and finalized at the
// end. The first error sticks: later binds and steps do nothing and Step
// returns it, so a run of calls can be checked once at its end.

#include <sqlite3.h>

#include <string_view>

namespace skarrow {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~SqliteStatement() { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return *this;
    }
    SqliteStatement& Bind(int i, sqlite3_int64 v) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    /// Binds text that must stay as it is until the statement is stepped.
    SqliteStatement& Bind(int i, std::string_view text) {
        if (rc_ == SQLITE_OK)
            rc_ = sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()),
                                    SQLITE_STATIC);
        return *this;
    }
    /// A temporary would be gone before the statement is stepped.
    SqliteStatement& Bind(int i, std::string&& text) = delete;
    SqliteStatement& BindBlob(int i, std::string&& bytes) = delete;
    /// Binds bytes that must stay as they are until the statement is stepped.
    SqliteStatement& BindBlob(int i, std::string_view bytes) {
        if (rc_ == SQLITE_OK)
            rc_ = sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()),
                                    SQLITE_STATIC);
        return *this;
    }
    /// SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() {
        if (rc_ != SQLITE_OK) return rc_;
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) rc_ = rc;
        return rc;
    }
    /// Steps a statement that returns no row; false on an error.
    bool Run() { return Step() == SQLITE_DONE; }
    sqlite3_int64 Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    /// Column col of the current row as bytes, valid until the next step.
    std::string_view Text(int col) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
        const int size = sqlite3_column_bytes(stmt_, col);
        return data ? std::string_view(data, static_cast<std::size_t>(size)) : std::string_view();
    }
    int rc() const { return rc_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

}  // namespace skarrow
