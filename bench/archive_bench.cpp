// Lists one archive the way an archive side is listed, every member hashed,
// and prints "archive entries <n> files <n> seconds <s>" and the peak memory.
//   archive_bench ARCHIVE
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
    if (argv == nullptr || argc != 2) {
        console::write_line("usage: archive_bench ARCHIVE");
        return 2;
    }
    const std::filesystem::path archive = argv[1];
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
    size_t files = 0;
    size_t hashed = 0;
    for (const FFPtr& entry : entries)
        if (!entry->isFolder()) {
            ++files;
            hashed += entry->contentHash.valid ? 1 : 0;
        }
    console::write_line(fmt::format("archive entries {} files {} hashed {} seconds {:.3f}", entries.size(), files,
                                    hashed, seconds));
    bench_tools::printPeakMemory();
    return 0;
}
