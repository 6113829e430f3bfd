// Times the background hashing of a folder comparison as the program runs it:
//   hashing_bench <run> <left> <right> --cache <file>
// The two folders become a selection that is analysed (scan, match, table:
// "quick"), then one content pass runs on a queue with the hash cache
// attached until it is idle. Prints
//   run <name> equal <n> different <n> content_bytes_read <n> hits <n>
//       misses <n> threads <n> quick <s> seconds <s>
//   content <name> pass <s> files_read <n> pending <n> failures <n>
// Counts are of file pairs; seconds covers the analysis and the pass.
#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "bgd/bgd_queue.h"
#include "bgd/content_hash_resolve.h"
#include "bgd/hash_cache.h"
#include "bgd/hash_cache_pass.h"
#include "bgd/selection_content_pass.h"
#include "compare/item_selection.h"
#include "file/folder_entry.h"
#include "settings/compare_settings.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

struct PairCounts {
    uint64_t equal = 0;
    uint64_t different = 0;
    uint64_t pending = 0;
};

PairCounts countPairs(ItemSelection& selection) {
    PairCounts counts;
    const BaseItem* left = selection.item(0).baseItem();
    for (const DiffRow& row : selection.table().rows) {
        if (row.left < 0 || row.right < 0)
            continue;
        const FFPtr entry = left->entryAt(row.left);
        if (!entry || entry->isFolder())
            continue;
        const uint32_t flags = row.loadFlags();
        if (flags & RowFlags::ContentPending)
            ++counts.pending;
        else if (flags & RowFlags::Different)
            ++counts.different;
        else
            ++counts.equal;
    }
    return counts;
}

int usage() {
    console::write_line("usage: hashing_bench <run> <left> <right> --cache <file>");
    return 3;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 6 || std::wstring(argv[4]) != L"--cache")
        return usage();
    const std::string name = str::to_utf8(argv[1]);
    const std::string left = str::to_utf8(argv[2]);
    const std::string right = str::to_utf8(argv[3]);
    const std::wstring cachePath = argv[5];
    LocalFree(argv);

    CompareSettings settings;
    settings.sortMode = sort_mode::Name;
    settings.dirFlags = dir_flags::Recursive;
    ItemSelection selection(settings);
    selection.setPaths(left, right, left, right);

    HashCache cache(cachePath);
    if (!cache.isOpen()) {
        console::write_line("the hash cache cannot be opened");
        return 2;
    }

    bench_tools::Stopwatch clock;
    if (!selection.analyze(NullStatusIO::instance())) {
        console::write_line("compare failed: " + selection.errorText());
        return 2;
    }
    const double quick = clock.lap();

    ContentReadCounters reads;
    HashCachePass cachePass(cache);
    BgdQueue queue;
    queue.attachHashCache(&cachePass, 0);
    enqueueSelectionContentPass(queue, selection, ContentHashContext{nullptr, &cache, &reads}, 0);
    queue.waitIdle();
    const double pass = clock.lap();

    const PairCounts counts = countPairs(selection);
    console::write_line(fmt::format(
        "run {} equal {} different {} content_bytes_read {} hits {} misses {} threads {} quick {:.3f} seconds {:.3f}",
        name, counts.equal, counts.different, reads.bytes.load(), cache.hits(), cache.misses(), queue.maxThreads(),
        quick, quick + pass));
    console::write_line(fmt::format("content {} pass {:.3f} files_read {} pending {} failures {}", name, pass,
                                    reads.files.load(), counts.pending, reads.failures.load()));
    return 0;
}
