#pragma once
// A second, plain connection to a cache file, for looking at what the cache
// wrote (or for holding a lock against it).
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bgd/sqlite_handles.h"
#include "util/str.h"

namespace testing_support {

class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& path) {
        sqlite3* raw = nullptr;
        const int code = sqlite3_open_v2(str::path_to_utf8(path).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(raw);
        if (code != SQLITE_OK)
            throw std::runtime_error("cannot open " + str::path_to_utf8(path));
        sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);
    }

    // Runs statements; false (with the message kept) on failure.
    bool exec(const std::string& sql) {
        char* error = nullptr;
        const bool ok = sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        lastError_ = error != nullptr ? error : "";
        sqlite3_free(error);
        return ok;
    }

    // Column 0 of the first row as text; "<none>" without a row.
    std::string text(const std::string& sql) {
        SqliteStatement statement = prepare(sql);
        if (sqlite3_step(statement.get()) != SQLITE_ROW)
            return "<none>";
        const unsigned char* value = sqlite3_column_text(statement.get(), 0);
        return value != nullptr ? reinterpret_cast<const char*>(value) : "<null>";
    }

    int64_t integer(const std::string& sql) {
        SqliteStatement statement = prepare(sql);
        if (sqlite3_step(statement.get()) != SQLITE_ROW)
            throw std::runtime_error("no row: " + sql);
        return sqlite3_column_int64(statement.get(), 0);
    }

    const std::string& lastError() const { return lastError_; }

private:
    static constexpr int kBusyTimeoutMs = 5000;

    SqliteStatement prepare(const std::string& sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db_.get()));
        return SqliteStatement(raw);
    }

    SqliteConnection db_;
    std::string lastError_;
};

}  // namespace testing_support
