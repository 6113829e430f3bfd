/*
 * Builds the header notes that record the options of a comparison, in a fixed order. A folder
 * report reads the bits of settings.dirFlags and a file report those of settings.flags, so the
 * caller's choice of `folder` decides which set of flags is interpreted. Both branches pass their
 * ignore flags through one helper that gathers the set ones into a single note.
 */
#include "report/report_notes.h"

#include <fmt/format.h>

namespace {

struct FlagWord {
    int32_t flag;
    const char* word;
};

// The words of the set flags joined by ", " after the heading; none when no
// flag is set.
void add_ignored_note(std::vector<std::string>& notes, int32_t flags, std::initializer_list<FlagWord> words) {
    // The empty text doubles as the mark for the first word: with size and time set, the first
    // pass writes the heading and "size", the next match adds ", time", giving "Ignored when
    // comparing: size, time".
    std::string note;
    for (const FlagWord& entry : words) {
        if ((flags & entry.flag) == 0)
            continue;
        note += note.empty() ? "Ignored when comparing: " : ", ";
        note += entry.word;
    }
    if (!note.empty())
        notes.push_back(std::move(note));
}

}  // namespace

namespace report {

std::vector<std::string> describe_options(const CompareSettings& settings, bool folder, bool includeEqual) {
    std::vector<std::string> notes;
    if (folder) {
        const int32_t flags = settings.dirFlags;
        if ((flags & dir_flags::Recursive) != 0)
            notes.push_back(fmt::format("Subfolders: included (max level {})", settings.subDirLevel));
        else
            notes.emplace_back("Subfolders: not scanned");
        add_ignored_note(notes, flags,
                         {{dir_flags::IgnoreSize, "size"},
                          {dir_flags::IgnoreDate, "date"},
                          {dir_flags::IgnoreTime, "time"},
                          {dir_flags::IgnoreNameCase, "name case"}});
        notes.emplace_back((flags & dir_flags::DetectRenames) != 0 ? "Rename/move detection: on"
                                                                   : "Rename/move detection: off");
        // One test for both bits, so the note appears once even when both filters are set.
        if ((flags & (dir_flags::NoSingles | dir_flags::NoSubfolderRows)) != 0)
            notes.emplace_back(
                "The Single files / Subdirectories view filters do not limit this report - it covers the whole "
                "comparison.");
        if (!includeEqual)
            notes.emplace_back("Identical items are counted in the summary but not listed.");
    } else {
        add_ignored_note(notes, settings.flags,
                         {{compare_flags::IgnoreTrailingBlanks, "trailing blanks"},
                          {compare_flags::IgnoreBlanks, "white space"},
                          {compare_flags::IgnoreCase, "case"}});
        // The tab size is told only when tabs are expanded.
        if ((settings.flags & compare_flags::ExpandTabs) != 0)
            notes.push_back(fmt::format("Tabs expanded to {} columns", settings.tabSize));
        if (!includeEqual)
            notes.emplace_back("Identical lines are counted in the summary but not listed.");
    }
    return notes;
}

}  // namespace report
