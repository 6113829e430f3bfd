#pragma once
// The paths whose rows a change of files made stale while the cache's write
// lock was not to be had, kept beside the cache file so that no copy of the
// program, running now or started later, trusts those rows until they are
// written. Each journal is a file of its own, "<cache>-unsettled-<id>",
// written under another name and renamed into place whole, and never changed
// afterwards; whoever writes its paths into the cache deletes it. The writer
// holds the file under its other name open without sharing until it is in
// place, so one that anybody can open under that name was left by a copy
// killed while it wrote, and may be deleted. A path stands for its row and
// the rows below it as a folder, and a journal only forgets, so journals may
// be applied in any order and more than once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The path of a journal that forgets every row: no file name holds '*'.
inline constexpr char kEveryRowPath[] = "*";

struct UnsettledJournal {
    std::wstring file;
    std::vector<std::string> paths;  // UTF-8 as the cache keys them, or kEveryRowPath
};

struct JournalLook {
    std::vector<UnsettledJournal> found;  // journals not seen before, read whole
    // A journal is there that could not be read now (it is read again at the
    // next look): until it is, no row can be trusted.
    bool unreadable = false;
};

class HashCacheJournals {
public:
    // A journal larger than this is not read, nor written: its paths are
    // taken as every row. Guards the memory a planted or runaway file would
    // take; a journal of a million paths of 100 bytes is under half of it.
    static constexpr size_t kMostJournalBytes = size_t{256} << 20;

    // Called once a journal is written whole under its other name, before
    // it is renamed into place; tests stand for a copy killed or slow there.
    using WrittenHook = std::function<void(const std::wstring& writtenFile)>;

    explicit HashCacheJournals(const std::wstring& cachePath, WrittenHook written = {});

    // Writes a new journal of `paths`; its file, or empty when it could not
    // be written (said in the log with the system's error).
    std::wstring keep(const std::vector<std::string>& paths);
    // The journals beside the cache that this object has not read or written
    // before.
    JournalLook lookForNew();
    // Deletes a journal whose paths the cache file now holds; one that is
    // gone already is no error.
    void discard(const std::wstring& file) const;
    // Deletes the journals left half-written by copies that no longer run;
    // one a running copy still writes is held without sharing, and stays.
    void removeAbandoned() const;

    // The text of a journal of `paths`, and the paths of a journal's text: a
    // text that is not a whole journal gives every row.
    static std::string journalText(const std::vector<std::string>& paths);
    static std::vector<std::string> journalPaths(const std::string& text);

private:
    void noteUnreadable(JournalLook& look, const std::wstring& file, uint32_t error);

    std::wstring folder_;                // with its trailing separator, or empty for the current folder
    std::wstring namePrefix_;            // the cache file's name and "-unsettled-"
    std::wstring tempPrefix_;            // the name a journal is written under
    WrittenHook written_;                // unset but in tests
    std::set<std::wstring> known_;       // journals read or written
    std::set<std::wstring> unreadable_;  // journals found unreadable, said once
};
