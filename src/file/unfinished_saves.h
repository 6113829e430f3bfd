#pragma once
// Which numbered files beside a saved file are a save's own. While a save
// writes its numbered files (the new text, and the backup of the old file),
// a record in the program's own folder names the saved file, the numbered
// file, which of the two it is and that file's identity, and stays open so
// that everyone sees the save is alive. A process killed mid-save leaves its
// record behind, closed; the next save of the same file settles what the
// record names, but only while it is still that very file, as far as its
// identity tells (FileIdentity): a user's own file that merely has such a
// name is never touched, nor is one put there after the kill where the
// record holds the killed save's file complete, with its size and time. A
// file recorded before its size was known (cut short by the kill while it
// was written) is proved by its volume and index alone: Windows never gives
// a deleted file's index to another at once, but under Wine a file made
// under that name after the kill may get it (ext4 hands out the number just
// freed), and is then taken for the save's own. A new text is removed. A backup is removed while the file is still
// the one it is a backup of; once the killed save had replaced the file, the
// backup is the only copy of the version before, and it takes the ".BAK"
// name instead (or stays where it is, and the caller is told so).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "file/kept_backup.h"
#include "util/kernel_handle.h"

// What makes a file the same one, on Windows and under Wine alike: its
// volume and index, and once the file is complete its size and last write
// time (where the file system gives an old index to a file made later, that
// file is written at another time). Creation times prove nothing: Wine
// reports the last write time as the creation time.
struct FileIdentity {
    uint32_t volumeSerial = 0;
    uint64_t fileIndex = 0;
    uint64_t writeTime = 0;  // a FILETIME value
    uint64_t size = 0;
    bool operator==(const FileIdentity&) const = default;
    bool sameFile(const FileIdentity& other) const {
        return volumeSerial == other.volumeSerial && fileIndex == other.fileIndex;
    }
};

// What one record says.
struct SaveRecord {
    enum class Kind : uint8_t {
        Text,    // the new text, written to replace the file
        Backup,  // a second name or a copy of the old file
    };
    std::filesystem::path target;
    std::filesystem::path numbered;
    Kind kind = Kind::Text;
    FileIdentity file;  // the numbered file's volume and index; its size and time once written
    bool written = false;
    FileIdentity original;  // a backup's: the file it is a backup of (volume and index)
};

// The open record of one save; ending it (release or destruction) deletes
// the record. Move-only; empty when no record could be made.
class SaveClaim {
public:
    SaveClaim() = default;
    SaveClaim(FileHandle record, SaveRecord saved) : record_(std::move(record)), saved_(std::move(saved)) {}
    SaveClaim(SaveClaim&&) noexcept = default;
    SaveClaim& operator=(SaveClaim&& other) noexcept;
    SaveClaim(const SaveClaim&) = delete;
    SaveClaim& operator=(const SaveClaim&) = delete;
    ~SaveClaim() { release(); }

    explicit operator bool() const { return static_cast<bool>(record_); }
    // The numbered file was just made, before any byte is in it: its volume
    // and index replace the identity recorded (a backup's copy, another file
    // than the one it backs up, is known only from now on). False (the
    // record stays as it was) when it cannot be looked at, or when the
    // record cannot be written.
    bool markMade();
    // The numbered file is complete: its size and write time, taken now,
    // join the identity in the record (written again only when they
    // changed). It must still be the file recorded: the text's file
    // claimed, a backup's second name of the file, or its copy once made.
    // False (the record stays as it was) when it is not, or when the record
    // cannot be written.
    bool markWritten();
    void release() noexcept;
    // Ends the claim but keeps the record, as a killed save leaves it: the
    // next save of the target settles the numbered file, when it is still
    // this save's. For a file that cannot be removed now.
    void leaveForNextSave() noexcept { record_.close(); }

private:
    // The numbered file's identity now; none (logged, naming the `moment`
    // to be recorded) when it cannot be looked at.
    std::optional<FileIdentity> numberedIdentity(std::string_view moment) const;
    // Writes the record again with the numbered file's identity as given.
    bool rewrite(const FileIdentity& file, bool written);

    FileHandle record_;  // opened for writing and deleting, shared for reading only
    SaveRecord saved_;
};

class UnfinishedSaves {
public:
    using Identity = FileIdentity;

    // What the next save of a file did with what killed saves of it left.
    struct Settled {
        size_t removed = 0;
        size_t backupsPlaced = 0;  // backups that took the ".BAK" name
        std::vector<KeptBackup> keptBackups;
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
    // The same for a numbered name about to be made as the backup of the
    // file of `original`, recorded before it exists with the original's
    // identity, which a second name shares: no moment leaves a link
    // unrecorded. A copy is recorded by SaveClaim::markMade as soon as it
    // exists; SaveClaim::markWritten then records the size and time.
    SaveClaim claimBackup(const std::filesystem::path& target, const std::filesystem::path& numbered,
                          const Identity& original);

    // Settles what killed saves of `target` left, oldest first, each record
    // that no running save holds, when its numbered file is still the file
    // that save made: a new text is removed, and so is a backup while the
    // target is still the file it backs up; otherwise the backup takes the
    // name `target` + ".BAK" (replacing an older one, a read-only one too),
    // or, when it cannot, stays and is listed with the system's reason.
    // Records whose file is gone or is another file now are dropped (the
    // file stays); records of other files are left for their own saves.
    Settled settleLeftovers(const std::filesystem::path& target);

    // The identity of the file at the path itself (a link is not followed);
    // none when it cannot be opened.
    static std::optional<Identity> identityOf(const std::filesystem::path& path);

    // Called with a record's numbered file while settleLeftovers holds it
    // open to look at it; for tests, to see what others can do meanwhile.
    using LookHook = std::function<void(const std::filesystem::path& numbered)>;
    void setWhileLooking(LookHook hook) { whileLooking_ = std::move(hook); }

private:
    SaveClaim makeClaim(SaveRecord saved);

    std::filesystem::path folder_;
    LookHook whileLooking_;
};
