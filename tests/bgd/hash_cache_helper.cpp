// Another running copy of the program as far as the hash cache goes, for the
// tests of copies that share one cache file:
//   hash_cache_helper flush <db> <first> <count> <ready event> <go event>
//       opens the cache, signals ready, waits for go, then stores rows
//       first .. first+count-1 (cache_helper_row) in batches, flushing each
//       until it is committed. Exit 0 when every row is committed.
//   hash_cache_helper hold-handle <file> <ready event> <release event>
//       holds the file open without sharing until released.
//   hash_cache_helper hold-lock <db> <ready event> <release event>
//       holds SQLite's exclusive lock on the database until released.
//   hash_cache_helper hold-cache <db> <ready event> <release event>
//       keeps the cache open, as a running copy does, until released.
//   hash_cache_helper hold-write <db> <ready event> <release event>
//   hash_cache_helper hold-write <db>
//       holds the write lock of the cache as a copy writing its rows does
//       (readers pass) until released; without events it says "held" on
//       standard output once it holds it and is released when standard
//       input ends or gives a line.
#include <windows.h>
#include <shellapi.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bgd/cache_helper_rows.h"
#include "bgd/hash_cache.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

constexpr DWORD kEventWaitMs = 120000;  // a hang guard
constexpr int kBatchRows = 1000;
// A batch whose write lock stays taken by the other copies is tried again;
// each try waits the cache's busy time-out first.
constexpr int kFlushAttempts = 400;

int fail(int code, const char* what) {
    std::fprintf(stderr, "hash_cache_helper: %s\n", what);
    return code;
}

struct Events {
    KernelHandle ready;
    KernelHandle go;
};

Events open_events(const wchar_t* ready, const wchar_t* go) {
    return {KernelHandle(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready)),
            KernelHandle(OpenEventW(SYNCHRONIZE, FALSE, go))};
}

bool signal_and_wait(const Events& events) {
    SetEvent(events.ready.get());
    return WaitForSingleObject(events.go.get(), kEventWaitMs) == WAIT_OBJECT_0;
}

int flush_rows(const std::wstring& db, int first, int count, const Events& events) {
    HashCache cache(db);
    if (!cache.isOpen())
        return fail(3, "cache did not open");
    if (!signal_and_wait(events))
        return fail(2, "no go");
    for (int batchStart = first; batchStart < first + count; batchStart += kBatchRows) {
        const int batchEnd = std::min(first + count, batchStart + kBatchRows);
        for (int i = batchStart; i < batchEnd; ++i)
            cache.addPending(cache_helper_row(i));
        FlushOutcome outcome = FlushOutcome::Kept;
        for (int attempt = 0; attempt < kFlushAttempts && outcome == FlushOutcome::Kept; ++attempt)
            outcome = cache.flush();
        if (outcome != FlushOutcome::Written) {
            std::fprintf(stderr, "hash_cache_helper: batch at %d ended with outcome %d\n", batchStart,
                         static_cast<int>(outcome));
            return 4;
        }
    }
    return 0;
}

int hold_handle(const std::wstring& file, const Events& events) {
    FileHandle held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!held)
        return fail(3, "cannot open the file");
    return signal_and_wait(events) ? 0 : fail(2, "no release");
}

int hold_lock(const std::wstring& db, const Events& events) {
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(str::to_utf8(db).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteConnection connection(raw);
    if (code != SQLITE_OK)
        return fail(3, "cannot open the database");
    // Exclusive locking in a rollback journal: nobody else may even read.
    if (sqlite3_exec(connection.get(), "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(3, sqlite3_errmsg(connection.get()));
    const bool released = signal_and_wait(events);
    sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return released ? 0 : fail(2, "no release");
}

// The write lock taken as the cache takes it, on a connection of its own.
SqliteConnection write_locked(const std::wstring& db) {
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(str::to_utf8(db).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteConnection connection(raw);
    if (code != SQLITE_OK) {
        fail(3, "cannot open the database");
        return {};
    }
    sqlite3_busy_timeout(connection.get(), static_cast<int>(kEventWaitMs));
    if (sqlite3_exec(connection.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(3, sqlite3_errmsg(connection.get()));
        return {};
    }
    return connection;
}

int hold_write(const std::wstring& db, const Events& events) {
    const SqliteConnection connection = write_locked(db);
    if (!connection)
        return 3;
    const bool released = signal_and_wait(events);
    sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return released ? 0 : fail(2, "no release");
}

int hold_write_until_input(const std::wstring& db) {
    const SqliteConnection connection = write_locked(db);
    if (!connection)
        return 3;
    std::printf("held\n");
    std::fflush(stdout);
    char c = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &read, nullptr) && read == 1 && c != '\n') {
    }
    sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return 0;
}

int hold_cache(const std::wstring& db, const Events& events) {
    HashCache cache(db);
    if (!cache.isOpen())
        return fail(3, "cache did not open");
    return signal_and_wait(events) ? 0 : fail(2, "no release");
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3)
        return fail(1, "usage: hash_cache_helper <mode> <file> ... <ready event> <go event>");
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    const std::wstring& mode = args[1];
    const std::wstring& file = args[2];
    if (mode == L"hold-write" && argc == 3)
        return hold_write_until_input(file);
    if (mode == L"flush" && argc == 7) {
        const Events events = open_events(args[5].c_str(), args[6].c_str());
        if (!events.ready || !events.go)
            return fail(1, "events not found");
        return flush_rows(file, std::wcstol(args[3].c_str(), nullptr, 10), std::wcstol(args[4].c_str(), nullptr, 10),
                          events);
    }
    if (argc != 5)
        return fail(1, "wrong argument count");
    const Events events = open_events(args[3].c_str(), args[4].c_str());
    if (!events.ready || !events.go)
        return fail(1, "events not found");
    if (mode == L"hold-handle")
        return hold_handle(file, events);
    if (mode == L"hold-lock")
        return hold_lock(file, events);
    if (mode == L"hold-cache")
        return hold_cache(file, events);
    if (mode == L"hold-write")
        return hold_write(file, events);
    return fail(1, "unknown mode");
}
