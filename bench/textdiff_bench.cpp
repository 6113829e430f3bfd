// Times the text comparison on two files:
//   textdiff_bench <left> <right>          reading, line tables, comparison (matcher
//                                          and row emitter) and the passes over line
//                                          texts (block sliding, pairing) apart
//   textdiff_bench --pair <left> <right>   the whole analysis of the pair as the
//                                          program runs it (phase "analyze")
// Prints one "key value..." line per measure, so scripts can pick them out:
//   lines <left> <right>
//   phase read|table|compare|postpass|analyze <seconds>
//   rows <n> equal <n> left_only <n> right_only <n> changed <n>
//   peak_mb working_set <n> pagefile <n>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <xxhash.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "compare/compare_lines.h"
#include "compare/diff_table.h"
#include "compare/item_selection.h"
#include "compare/line_text_passes.h"
#include "file/file_file_reader.h"
#include "item/diff_item.h"
#include "settings/compare_settings.h"
#include "util/console.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

// The whole file in one buffer, read the way the program reads files. Line
// offsets are 32-bit, as in the program.
std::vector<char> read_file(const std::wstring& path) {
    FileFileReader reader;
    reader.open(path, FileMode::Read);
    if (reader.size() > INT32_MAX)
        throw std::runtime_error(fmt::format("{}: larger than 2 GB", str::to_utf8(path)));
    std::vector<char> bytes(static_cast<size_t>(reader.size()));
    if (reader.readAt(bytes.data(), reader.size(), 0) < 0)
        throw std::runtime_error(fmt::format("{}: cannot read", str::to_utf8(path)));
    // A file that shrank while it was read ends where the reading stopped.
    bytes.resize(static_cast<size_t>(reader.tell()));
    return bytes;
}

// A side held in memory that gives its line texts like a loaded text file,
// so the passes over line texts run as they do on files. Until the texts are
// shown, the comparison sees a plain line table and stops after the rows.
class BenchTextItem final : public DiffItem {
public:
    // One entry per line ended by LF (a CR before it is not part of the line),
    // plus the unterminated last line if any.
    explicit BenchTextItem(std::vector<char> bytes) : bytes_(std::move(bytes)) {
        const char* const base = bytes_.data();
        const size_t size = bytes_.size();
        size_t start = 0;
        while (start < size) {
            const void* lf = std::memchr(base + start, '\n', size - start);
            const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - base) : size;
            size_t length = end - start;
            if (length > 0 && base[end - 1] == '\r')
                --length;
            appendLine(static_cast<int32_t>(start), static_cast<int32_t>(length), XXH3_64bits(base + start, length));
            lengths_.push_back(static_cast<int32_t>(length));
            start = end + 1;
        }
    }

    std::optional<std::string> rowText(int32_t row) override {
        if (row < 0 || row >= lineCount())
            return std::nullopt;
        return std::string(bytes_.data() + lineOffset(row), static_cast<size_t>(lengths_[static_cast<size_t>(row)]));
    }
    const bool* lineTextOptions() const override { return textsShown ? &ignoreCase_ : nullptr; }

    bool textsShown = false;

private:
    std::vector<char> bytes_;
    std::vector<int32_t> lengths_;
    bool ignoreCase_ = false;
};

struct RowCounts {
    int64_t equal = 0;
    int64_t leftOnly = 0;
    int64_t rightOnly = 0;
    int64_t changed = 0;
};

RowCounts count_rows(const DiffTable& table) {
    RowCounts counts;
    for (const DiffRow& row : table.rows) {
        if ((row.flags & RowFlags::Different) == 0)
            ++counts.equal;
        else if (row.right < 0)
            ++counts.leftOnly;
        else if (row.left < 0)
            ++counts.rightOnly;
        else
            ++counts.changed;
    }
    return counts;
}

void print_rows(const DiffTable& table) {
    const RowCounts counts = count_rows(table);
    console::write_line(fmt::format("rows {} equal {} left_only {} right_only {} changed {}", table.rowCount(),
                                    counts.equal, counts.leftOnly, counts.rightOnly, counts.changed));
}

int run(const std::wstring& leftPath, const std::wstring& rightPath) {
    bench_tools::Stopwatch watch;
    std::vector<char> leftBytes = read_file(leftPath);
    std::vector<char> rightBytes = read_file(rightPath);
    const double readSeconds = watch.lap();

    BenchTextItem left(std::move(leftBytes));
    BenchTextItem right(std::move(rightBytes));
    const double tableSeconds = watch.lap();

    DiffTable table;
    bool complete = compareLines(left, right, table, NullStatusIO::instance(), 0);
    const double compareSeconds = watch.lap();

    left.textsShown = true;
    right.textsShown = true;
    complete = complete && runLineTextPasses(left, right, table, NullStatusIO::instance(), false);
    const double postpassSeconds = watch.lap();

    console::write_line(fmt::format("lines {} {}", left.lineCount(), right.lineCount()));
    console::write_line(fmt::format("phase read {:.4f}", readSeconds));
    console::write_line(fmt::format("phase table {:.4f}", tableSeconds));
    console::write_line(fmt::format("phase compare {:.4f}", compareSeconds));
    console::write_line(fmt::format("phase postpass {:.4f}", postpassSeconds));
    print_rows(table);
    bench_tools::printPeakMemory();
    if (!complete) {
        std::fputs("textdiff_bench: the comparison stopped early\n", stderr);
        return 1;
    }
    return 0;
}

// Watched like the progress dialog, which asks the loaders for their
// progress, but answering costs nothing.
class CheapLiveStatus final : public StatusIO {
public:
    bool poll() override { return false; }
    bool isLive() override { return true; }
    bool aborted() override { return false; }
};

// The pair as the program analyses it: both files loaded at once, decoded
// and hashed, then compared, with the default settings.
int run_pair(const std::wstring& leftPath, const std::wstring& rightPath) {
    const CompareSettings settings;
    ItemSelection pair(settings);
    const std::string left = str::to_utf8(leftPath);
    const std::string right = str::to_utf8(rightPath);
    pair.setPaths(left, right, left, right);
    CheapLiveStatus status;

    bench_tools::Stopwatch watch;
    const bool complete = pair.analyze(status);
    const double analyzeSeconds = watch.lap();
    if (!complete) {
        std::fprintf(stderr, "textdiff_bench: the analysis failed: %s\n", pair.errorText().c_str());
        return 1;
    }
    console::write_line(fmt::format("lines {} {}", pair.item(0).rowCount(), pair.item(1).rowCount()));
    console::write_line(fmt::format("phase analyze {:.4f}", analyzeSeconds));
    print_rows(pair.table());
    bench_tools::printPeakMemory();
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool pairMode = argv != nullptr && argc == 4 && std::wstring(argv[1]) == L"--pair";
    if (argv == nullptr || (argc != 3 && !pairMode)) {
        std::fputs("usage: textdiff_bench [--pair] <left> <right>\n", stderr);
        return 2;
    }
    const std::wstring leftPath = argv[argc - 2];
    const std::wstring rightPath = argv[argc - 1];
    LocalFree(argv);
    try {
        return pairMode ? run_pair(leftPath, rightPath) : run(leftPath, rightPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "textdiff_bench: %s\n", e.what());
        return 2;
    }
}
