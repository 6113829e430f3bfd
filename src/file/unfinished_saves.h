#pragma once
// Which numbered files beside a saved file are a save's own. While a save
// writes its numbered file, a record in the program's own folder names the
// saved file, the numbered file and that file's identity, and stays open so
// that everyone sees the save is alive. A process killed mid-save leaves its
// record behind, closed; the next save of the same file removes the numbered
// file the record names, but only while it is still that very file: a user's
// own file that merely has such a name, or one put there after the kill, is
// never touched.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "util/kernel_handle.h"

// The open record of one save; ending it (release or destruction) deletes
// the record. Move-only; empty when no record could be made.
class SaveClaim {
public:
    SaveClaim() = default;
    SaveClaim(FileHandle record, std::filesystem::path target, std::filesystem::path numbered)
        : record_(std::move(record)), target_(std::move(target)), numbered_(std::move(numbered)) {}
    SaveClaim(SaveClaim&&) noexcept = default;
    SaveClaim& operator=(SaveClaim&& other) noexcept;
    SaveClaim(const SaveClaim&) = delete;
    SaveClaim& operator=(const SaveClaim&) = delete;
    ~SaveClaim() { release(); }

    explicit operator bool() const { return static_cast<bool>(record_); }
    // The numbered file is complete: its size and write time, taken now,
    // join the identity in the record. False (the record stays as it was)
    // when that cannot be written.
    bool markWritten();
    void release() noexcept;
    // Ends the claim but keeps the record, as a killed save leaves it: the
    // next save of the target removes the numbered file, when it is still
    // this save's. For a file that cannot be removed now.
    void leaveForNextSave() noexcept { record_.close(); }

private:
    FileHandle record_;  // opened for writing and deleting, shared for reading only
    std::filesystem::path target_;
    std::filesystem::path numbered_;
};

class UnfinishedSaves {
public:
    // What makes a file the same one: a file put under the same name later
    // has another index or, where the file system gives an old index again,
    // another creation or write time. (Wine reports the last write time as
    // the creation time, so a file being written proves nothing there until
    // its record has the final times.)
    struct Identity {
        uint32_t volumeSerial = 0;
        uint64_t fileIndex = 0;
        uint64_t creationTime = 0;  // FILETIME values
        uint64_t writeTime = 0;
        uint64_t size = 0;
        bool operator==(const Identity&) const = default;
    };

    // Records are kept in `folder`, made when the first save needs it; an
    // empty folder keeps none (every save then goes on without a record).
    explicit UnfinishedSaves(std::filesystem::path folder);

    // The book every item uses unless given another: a folder in the
    // program's own temporary folder.
    static UnfinishedSaves& shared();

    const std::filesystem::path& folder() const { return folder_; }

    // Records that `numbered` is being written to replace `target`. An empty
    // claim when the record cannot be made: the save goes on, and a leftover
    // of it will not be removed.
    SaveClaim claim(const std::filesystem::path& target, const std::filesystem::path& numbered);
    // The same for a numbered name about to be made as a second name of the
    // file of `identity` (the backup's link, recorded before it exists, so
    // that no moment leaves it unrecorded). SaveClaim::markWritten then
    // records what the name holds.
    SaveClaim claim(const std::filesystem::path& target, const std::filesystem::path& numbered,
                    const Identity& identity);

    // Removes what killed saves of `target` left: the numbered file of each
    // record that no running save holds, when it is still the file that save
    // made. Records whose file is gone or is another file now are dropped
    // (the file stays); records of other files are left for their own saves.
    // The number of files removed.
    size_t removeLeftovers(const std::filesystem::path& target);

    // The identity of the file at the path itself (a link is not followed);
    // none when it cannot be opened.
    static std::optional<Identity> identityOf(const std::filesystem::path& path);

private:
    std::filesystem::path folder_;
};
