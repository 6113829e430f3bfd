/*
 * Builds the input of a sync run and captures its outcome as plain data. A test fills the two
 * folders of a Roots with makeFile, makes actions with step, and wraps them in expecting or
 * expectingAbsent to record the state the target should be in. The executor comes from the same
 * Roots; afterwards treeOf gives a folder's state as text, and RecordingListener holds the calls
 * it received.
 */
#pragma once
// What the executor's tests share: steps as a plan gives them, the two
// roots of a run, whole trees read back, and a listener that records what a
// run tells it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "sync/sync_executor.h"
#include "sync/sync_write_listener.h"
#include "util/str.h"

namespace executor_testing {

namespace fs = std::filesystem;
using sync::SyncExecutorSettings;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

inline SyncAction step(SyncActionKind kind, std::wstring source, std::wstring target, uint64_t bytes = 0) {
    SyncAction a;
    a.kind = kind;
    a.source = std::move(source);
    a.target = std::move(target);
    a.bytes = bytes;
    return a;
}

// What the comparison would have seen of an existing file.
inline SyncAction expecting(SyncAction a, const fs::path& present) {
    // Reads the file as it is now, so the file must already be in the state the step is to expect;
    // a later write to it can make the two differ. The step is taken by value, so the caller's own
    // copy keeps its old expectation.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(present.c_str(), GetFileExInfoStandard, &data)) << present;
    a.expect = TargetExpectation::File;
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301. The cast has to come before the
    // shift, because shifting a 32-bit value by 32 is undefined.
    a.expectedSize = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    a.expectedWriteTime =
        static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
    return a;
}

inline SyncAction expectingAbsent(SyncAction a) {
    a.expect = TargetExpectation::Absent;
    return a;
}

// Every file below the folder with its bytes, paths relative and joined by
// "/", sorted: the whole state a test compares before and after.
inline std::string treeOf(const fs::path& root) {
    std::vector<std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = str::path_to_utf8(fs::relative(entry.path(), root).generic_wstring());
        // A folder gets its own line, so an empty one still counts: "sub" holding a.txt with the
        // byte x gives "sub/" and "sub/a.txt=x".
        items.push_back(entry.is_directory() ? name + "/" : name + "=" + read_file(entry.path()));
    }
    // The directory iterator promises no order; without sorting, equal trees could give different
    // texts.
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items)
        text += item + "\n";
    return text;
}

// Both folders are deleted with this object, so it must outlive the run of an executor made from
// it.
struct Roots {
    TempFolder left;
    TempFolder right;
    fs::path l(const std::wstring& name) const { return left.path() / name; }
    fs::path r(const std::wstring& name) const { return right.path() / name; }
    sync::SyncExecutor executor(bool permanent = true, sync::SyncProgress progress = {}) const {
        return sync::SyncExecutor(left.path().wstring(), right.path().wstring(),
                                  SyncExecutorSettings{permanent, std::move(progress)});
    }
};

inline void makeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
}

inline void setReadOnly(const fs::path& path, bool readOnly) {
    // Sets the whole attribute set rather than one bit, so a hidden or archive mark is lost either
    // way.
    SetFileAttributesW(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

inline uint64_t writeTimeOf(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << path;
    return static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// What a run tells its listener, one line a call.
class RecordingListener : public sync::SyncWriteListener {
public:
    void fileWritten(const std::wstring& path, uint64_t size, uint64_t writeTime,
                     std::optional<uint64_t> hash) override {
        // Kept apart from calls, so the order of writes relative to renames, removals and reads is
        // not recorded.
        written.push_back({path, size, writeTime, hash});
    }
    void fileRenamed(const std::wstring& from, const std::wstring& to) override {
        calls.push_back("renamed " + str::to_utf8(from) + " -> " + str::to_utf8(to));
    }
    void fileRemoved(const std::wstring& path) override { calls.push_back("removed " + str::to_utf8(path)); }
    void fileRead(const std::wstring& path, uint64_t size, uint64_t, uint64_t hash) override {
        // The write time stays out of the text, so an expected line needs only path, size and
        // hash.
        calls.push_back("read " + str::to_utf8(path) + " " + std::to_string(size) + " " + std::to_string(hash));
    }

    struct Written {
        std::wstring path;
        uint64_t size;
        uint64_t writeTime;
        std::optional<uint64_t> hash;
    };
    std::vector<Written> written;
    std::vector<std::string> calls;
};

}  // namespace executor_testing
