// Hashing one file, by the small-file path and by BaseFile's streaming path:
// a hash counts only for a file nobody wrote while it was read.
#include <windows.h>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "file/base_file.h"
#include "file/file_file_reader.h"
#include "file/small_file_hash.h"
#include "support/short_lived_threads.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/memory_allowance.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runShortLivedThreads;
using testing_support::TempFolder;
using testing_support::write_file;

std::string pattern(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * (7 + seed) + i / 251 + seed);
    return bytes;
}

uint64_t xxh3(const std::string& bytes) {
    return XXH3_64bits(bytes.data(), bytes.size());
}

// Both ways of hashing one file, as the hashing tasks call them.
struct StampedHash {
    bool valid = false;
    uint64_t value = 0;
    FileStamp stamp;
};

StampedHash hashSmall(const fs::path& path, std::atomic<uint64_t>* counter,
                      const FileStampReader& stamps = readHandleStamp) {
    StampedHash out;
    const ContentHash hash = hashSmallFile(path.wstring(), counter, &out.stamp, stamps);
    out.valid = hash.valid != 0;
    out.value = hash.value;
    return out;
}

StampedHash hashStreaming(const fs::path& path, std::atomic<uint64_t>* counter,
                          const FileStampReader& stamps = readHandleStamp) {
    BaseFile file(std::make_shared<FileFileReader>(stamps));
    StampedHash out;
    out.valid = file.computeContentHash(path, nullptr, counter);
    EXPECT_EQ(out.valid, file.contentHashValid());
    out.value = file.contentHash();
    out.stamp = file.contentStamp();
    return out;
}

using HashWay = StampedHash (*)(const fs::path&, std::atomic<uint64_t>*, const FileStampReader&);
struct NamedWay {
    const char* name;
    HashWay hash;
};
const NamedWay kWays[] = {{"small", hashSmall}, {"streaming", hashStreaming}};

TEST(StampedHashTest, HashesCompleteFilesWithTheirStamp) {
    TempFolder folder;
    const fs::path path = folder.path() / "h";
    for (const NamedWay& way : kWays) {
        for (size_t size : {size_t{0}, size_t{1}, size_t{32768}, size_t{kSmallFileHashLimit}}) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(size));
            const std::string bytes = pattern(size, 1);
            write_file(path, bytes);
            WIN32_FILE_ATTRIBUTE_DATA attributes{};
            ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes));
            const uint64_t writeTime = (static_cast<uint64_t>(attributes.ftLastWriteTime.dwHighDateTime) << 32) |
                                       attributes.ftLastWriteTime.dwLowDateTime;
            std::atomic<uint64_t> counter{3};
            const StampedHash hash = way.hash(path, &counter, readHandleStamp);
            ASSERT_TRUE(hash.valid);
            EXPECT_EQ(hash.value, xxh3(bytes));
            EXPECT_EQ(hash.stamp, (FileStamp{size, writeTime}));
            EXPECT_EQ(counter.load(), 3 + size);
        }
    }
}

// The hashing threads come and go with each comparison. Under this tool
// chain's thread runtime a thread_local object with a destructor corrupts the
// heap when a short-lived thread ends: its owner is destroyed after the
// memory holding it was freed, which harms only when another thread has been
// given that memory meanwhile, so threads started by the thousand showed it
// in one run of two. What every such object does first is certain, though:
// registering its destructor for the thread's end takes memory that stays
// until then, and so does whatever it owns. A hash made on a new thread
// leaves nothing of its own behind once it returns, by either path.
TEST(SmallFileHashThreads, AHashLeavesNothingForItsThreadsEnd) {
    TempFolder folder;
    const fs::path path = folder.path() / "small";
    const std::string bytes = pattern(4096, 2);
    write_file(path, bytes);
    for (const NamedWay& way : kWays) {
        SCOPED_TRACE(way.name);
        StampedHash hash;
        uint64_t taken = 0;
        uint64_t left = 0;
        std::thread([&] {
            MemoryAllowance allowance(MemoryAllowance::kUncounted);
            const MemoryAllowanceScope scope(allowance);
            hash = way.hash(path, nullptr, readHandleStamp);
            taken = allowance.taken();
            left = allowance.inUse();
        }).join();
        ASSERT_TRUE(hash.valid);
        EXPECT_EQ(hash.value, xxh3(bytes));
        EXPECT_GT(taken, 0u) << "the hash's allocations are counted";
        EXPECT_EQ(left, 0u) << "bytes the thread keeps until it ends";
    }
}

// Many short-lived threads, each round's starting all at once while the
// round before ends, all get the file's hash and leave the heap whole.
TEST(SmallFileHashThreads, ShortLivedThreadsEachHashAndLeaveTheHeapWhole) {
    constexpr int kRounds = 6;
    constexpr int kThreadsPerRound = 64;
    TempFolder folder;
    const fs::path path = folder.path() / "small";
    const std::string bytes = pattern(4096, 2);
    write_file(path, bytes);
    std::atomic<int> wrong{0};
    runShortLivedThreads(kRounds, kThreadsPerRound, [&] {
        const StampedHash hash = hashSmall(path, nullptr);
        if (!hash.valid || hash.value != xxh3(bytes))
            wrong.fetch_add(1);
    });
    EXPECT_EQ(wrong.load(), 0);
}

TEST(StampedHashTest, SmallPathRefusesLargeAndMissingFiles) {
    TempFolder folder;
    write_file(folder.path() / "big", pattern(kSmallFileHashLimit + 1, 1));
    std::atomic<uint64_t> counter{0};
    EXPECT_FALSE(hashSmall(folder.path() / "big", &counter).valid);
    EXPECT_FALSE(hashSmall(folder.path() / "none", &counter).valid);
    EXPECT_FALSE(hashSmallFile(L"", &counter).valid);
    EXPECT_EQ(counter.load(), 0u);
    // The streaming path takes the large file.
    EXPECT_TRUE(hashStreaming(folder.path() / "big", &counter).valid);
}

TEST(StampedHashTest, SmallPathOpensPathsBeyondTheOldLimit) {
    TempFolder folder;
    std::wstring plain = folder.path().wstring();
    std::vector<std::wstring> made;  // removed here: the folder's own clean-up stops at the old limit
    for (int level = 0; level < 6; ++level) {
        plain += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + plain).c_str(), nullptr));
        made.push_back(L"\\\\?\\" + plain);
    }
    plain += L"\\f";
    ASSERT_GT(plain.size(), 260u);
    const std::string bytes = pattern(100, 2);
    FileHandle file(CreateFileW((L"\\\\?\\" + plain).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    file.close();
    const ContentHash hash = hashSmallFile(plain);
    EXPECT_TRUE(hash.valid);
    EXPECT_EQ(hash.value, xxh3(bytes));
    EXPECT_TRUE(DeleteFileW((L"\\\\?\\" + plain).c_str()));
    for (auto folderPath = made.rbegin(); folderPath != made.rend(); ++folderPath)
        EXPECT_TRUE(RemoveDirectoryW(folderPath->c_str()));
}

// Stamps as a file written between the two reads would show them; each case
// alters the real stamp on the given read (1 before, 2 after the bytes).
TEST(StampedHashTest, AStampThatChangesOrFailsGivesNoHash) {
    struct Case {
        const char* name;
        int onRead;
        std::function<std::optional<FileStamp>(FileStamp)> alter;
    };
    const Case cases[] = {
        {"time moves", 2,
         [](FileStamp s) -> std::optional<FileStamp> {
             return FileStamp{s.size, s.writeTime + 1};
         }},
        {"size grows", 2,
         [](FileStamp s) -> std::optional<FileStamp> {
             return FileStamp{s.size + 1, s.writeTime};
         }},
        {"size shrinks", 2,
         [](FileStamp s) -> std::optional<FileStamp> {
             return FileStamp{s.size - 1, s.writeTime};
         }},
        {"second read fails", 2, [](FileStamp) -> std::optional<FileStamp> { return std::nullopt; }},
        {"first read fails", 1, [](FileStamp) -> std::optional<FileStamp> { return std::nullopt; }},
        // Fewer bytes than the size both reads report: the file shrank and grew back.
        {"short read", 0,
         [](FileStamp s) -> std::optional<FileStamp> {
             return FileStamp{s.size + 5, s.writeTime};
         }},
    };
    TempFolder folder;
    const fs::path path = folder.path() / "h";
    write_file(path, pattern(50000, 3));
    for (const NamedWay& way : kWays) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.name);
            int reads = 0;
            const FileStampReader stamps = [&](HANDLE file) -> std::optional<FileStamp> {
                ++reads;
                const std::optional<FileStamp> real = readHandleStamp(file);
                if (!real || (c.onRead != 0 && c.onRead != reads))
                    return real;
                return c.alter(*real);
            };
            EXPECT_FALSE(way.hash(path, nullptr, stamps).valid);
            // The same file with honest stamps hashes.
            EXPECT_TRUE(way.hash(path, nullptr, readHandleStamp).valid);
        }
    }
}

// A writer that keeps replacing a 256 KiB file (truncate, then one of two
// patterns) while it is hashed: a hash given out is that of one whole version.
TEST(StampedHashTest, AFileRewrittenWhileHashedNeverGivesAMixedHash) {
    constexpr size_t kSize = 256 * 1024;
    constexpr int kHashRuns = 500;
    TempFolder folder;
    const fs::path path = folder.path() / "busy";
    const std::string versions[2] = {pattern(kSize, 4), pattern(kSize, 5)};
    const uint64_t complete[2] = {xxh3(versions[0]), xxh3(versions[1])};
    write_file(path, versions[0]);

    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        for (int turn = 0; !stop.load(); ++turn) {
            FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file)
                continue;
            SetEndOfFile(file.get());
            const std::string& bytes = versions[turn % 2];
            // Two halves, so a reader can meet a file that is partly new.
            for (size_t offset = 0; offset < kSize; offset += kSize / 2) {
                DWORD put = 0;
                WriteFile(file.get(), bytes.data() + offset, static_cast<DWORD>(kSize / 2), &put, nullptr);
            }
            rewrites.fetch_add(1);
        }
    });

    int valid = 0;
    for (int run = 0; run < kHashRuns; ++run) {
        for (const NamedWay& way : kWays) {
            const StampedHash hash = way.hash(path, nullptr, readHandleStamp);
            if (!hash.valid)
                continue;
            ++valid;
            // Between truncation and the last write the file really is empty,
            // then half written, for a moment: those are versions too, each
            // with its own size. A hash must be that of the bytes its size names.
            bool whole = false;
            for (const std::string& version : versions)
                whole = whole || (hash.stamp.size <= kSize && hash.value == xxh3(version.substr(0, hash.stamp.size)));
            EXPECT_TRUE(whole) << way.name << " run " << run << " gave the hash of a mixed or partial file"
                               << " (size " << hash.stamp.size << ")";
        }
    }
    stop.store(true);
    writer.join();
    EXPECT_GT(rewrites.load(), 0);
    // Once the writer has stopped, both ways agree on the file.
    const StampedHash quiet = hashSmall(path, nullptr);
    ASSERT_TRUE(quiet.valid);
    EXPECT_EQ(quiet.value, hashStreaming(path, nullptr).value);
    // The writer stops between rewrites: one whole version is left.
    EXPECT_TRUE(quiet.value == complete[0] || quiet.value == complete[1]);
    RecordProperty("validHashes", valid);
}

}  // namespace
