// Times a folder comparison as the analysis of a pair runs it:
//   folders_bench <case> <left> <right> [--plain] [--sweep]
// scan: both trees listed at once; match: the entries paired and sorted;
// table: one row per shown entry or pair. --plain compares without case
// folding and without rename detection (what rsync's itemised list shows);
// --sweep also times the listing of the left tree at 1, 2, 4 and 8 threads.
// Prints
//   case <name> scan <s> match <s> table <s> rows <n> left_only <n>
//        right_only <n> different <n> renamed <n> peak_mb <n>
//   scan_threads <n> <s>
// Counts are of file rows only.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "compare/diff_table.h"
#include "compare/dir_entry_list.h"
#include "compare/side_loading.h"
#include "file/find_file.h"
#include "file/folder_find.h"
#include "item/directory_object.h"
#include "item/folder_tree_listing.h"
#include "item/item.h"
#include "settings/compare_settings.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

constexpr int32_t kSweepThreads[] = {1, 2, 4, 8};
constexpr int32_t kLevels = 1000;

struct FileCounts {
    int leftOnly = 0;
    int rightOnly = 0;
    int different = 0;
    int renamed = 0;
};

FFPtr sideEntry(const DirEntryList& list, int32_t line, bool right) {
    const FFPtr element = list.at(static_cast<uint32_t>(line));
    if (!element)
        return nullptr;
    const FFPtr linked = right ? element->rightAt : element->leftAt;
    return linked ? linked : element;
}

FileCounts countFiles(const DiffTable& table, const DirEntryList& list) {
    FileCounts counts;
    for (const DiffRow& row : table.rows) {
        const FFPtr entry = row.left >= 0 ? sideEntry(list, row.left, false) : sideEntry(list, row.right, true);
        if (!entry || entry->isFolder())
            continue;
        if (row.left < 0)
            ++counts.rightOnly;
        else if (row.right < 0)
            ++counts.leftOnly;
        else if (row.flags & RowFlags::Different)
            ++counts.different;
        if (row.flags & RowFlags::RelocatedPair)
            ++counts.renamed;
    }
    return counts;
}

double timeListing(const std::wstring& root, int32_t threads, const CompareSettings& settings) {
    FolderTreeRequest request;
    request.root = root;
    request.includeMasks = "*.*";
    request.levels = settings.subDirLevel;
    request.threads = threads;
    request.openFind = makeScanFindFileOpener();
    request.status = &NullStatusIO::instance();
    std::vector<FFPtr> listed;
    bench_tools::Stopwatch watch;
    listFolderTree(request, listed);
    return watch.lap();
}

int run(const std::string& name, const std::wstring& leftPath, const std::wstring& rightPath, bool plain, bool sweep) {
    CompareSettings settings;
    // Times are compared; folder rows are shown so that counts see every file.
    settings.dirFlags = dir_flags::Recursive | dir_flags::IgnoreNameCase | dir_flags::DetectRenames;
    if (plain)
        settings.dirFlags = dir_flags::Recursive;
    settings.sortMode = sort_mode::Name;
    // Deep enough for the nested case's 300 levels.
    settings.subDirLevel = kLevels;

    Item left(leftPath);
    Item right(rightPath);
    StatusIO& status = NullStatusIO::instance();
    bench_tools::Stopwatch watch;
    if (!left.createBaseItem(settings, status) || !right.createBaseItem(settings, status) ||
        !loadBothSides(left, right, settings, status)) {
        std::fputs("folders_bench: a side could not be listed\n", stderr);
        return 1;
    }
    const double scanSeconds = watch.lap();

    const auto& leftFolder = dynamic_cast<const DirectoryObject&>(*left.baseItem());
    const auto& rightFolder = dynamic_cast<const DirectoryObject&>(*right.baseItem());
    DirEntryList list;
    list.settings = &settings;
    DirMatchSettings match;
    match.sortKey = settings.sortMode;
    match.ignoreCase = (settings.dirFlags & dir_flags::IgnoreNameCase) != 0;
    match.detectRenamed = (settings.dirFlags & dir_flags::DetectRenames) != 0;
    match.leftEntries = &leftFolder.entries();
    match.rightEntries = &rightFolder.entries();
    match.pairSides = 1;
    watch.lap();
    list.build(match, &status);
    const double matchSeconds = watch.lap();
    DiffTable table;
    list.buildTable(table, status);
    const double tableSeconds = watch.lap();

    const FileCounts counts = countFiles(table, list);
    console::write_line(fmt::format(
        "case {} scan {:.3f} match {:.3f} table {:.3f} rows {} left_only {} right_only {} different {} renamed {} "
        "peak_mb {:.0f}",
        name, scanSeconds, matchSeconds, tableSeconds, table.rowCount(), counts.leftOnly, counts.rightOnly,
        counts.different, counts.renamed, bench_tools::peakMemory().workingSetMb));
    // Pairs link each other: let the list go before the sides.
    for (const FFPtr& entry : list.entries)
        entry->resetMatch();
    if (sweep)
        for (const int32_t threads : kSweepThreads)
            console::write_line(
                fmt::format("scan_threads {} {:.3f}", threads, timeListing(leftPath, threads, settings)));
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 4) {
        std::fputs("usage: folders_bench <case> <left> <right> [--plain] [--sweep]\n", stderr);
        return 2;
    }
    bool plain = false;
    bool sweep = false;
    for (int i = 4; i < argc; ++i) {
        const std::wstring option = argv[i];
        plain = plain || option == L"--plain";
        sweep = sweep || option == L"--sweep";
    }
    const int result = run(str::to_utf8(argv[1]), argv[2], argv[3], plain, sweep);
    LocalFree(argv);
    return result;
}
