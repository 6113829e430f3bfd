// Lists one archive the way an archive side is listed, every member hashed,
// and prints "archive entries <n> files <n> seconds <s>" and the peak memory.
// Given a second path, it then opens the file in the middle of the listing
// into it as the window opens a member, and prints "extract seconds <s>".
//   archive_bench ARCHIVE [EXTRACTED]
#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "file/file_file_reader.h"
#include "file/folder_entry.h"
#include "file/libarchive_reader.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2 || argc > 3) {
        console::write_line("usage: archive_bench ARCHIVE [EXTRACTED]");
        return 2;
    }
    const std::filesystem::path archive = argv[1];
    const std::filesystem::path extracted = argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::path();
    LocalFree(argv);
    bench_tools::Stopwatch watch;
    LibarchiveReader reader(std::make_shared<FileFileReader>());
    std::vector<FFPtr> entries;
    const bool listed = reader.open(archive) &&
                        reader.listInto(entries, L"", L"", INT_MAX, NullStatusIO::instance());
    const double seconds = watch.lap();
    if (!listed) {
        console::write_line(fmt::format("cannot list {}: {}", str::path_to_utf8(archive), reader.lastError()));
        return 1;
    }
    std::vector<const FF*> files;
    size_t hashed = 0;
    for (const FFPtr& entry : entries)
        if (!entry->isFolder()) {
            files.push_back(entry.get());
            hashed += entry->contentHash.valid ? 1 : 0;
        }
    console::write_line(fmt::format("archive entries {} files {} hashed {} seconds {:.3f}", entries.size(),
                                    files.size(), hashed, seconds));
    bench_tools::printPeakMemory();
    if (extracted.empty() || files.empty())
        return 0;

    const FF& middle = *files[files.size() / 2];
    const std::wstring member = middle.parent ? middle.parent->relPath + L"\\" + middle.name : middle.name;
    LibarchiveReader extractor(std::make_shared<FileFileReader>());
    watch.lap();
    if (!extractor.open(archive) || !extractor.extractTo(archive, NullStatusIO::instance(), member, extracted)) {
        console::write_line(fmt::format("cannot open {}: {}", str::to_utf8(member), extractor.lastError()));
        return 1;
    }
    console::write_line(fmt::format("extract seconds {:.3f} bytes {}", watch.lap(), middle.size));
    return 0;
}
