#pragma once
// The format-free content of a comparison report: a header saying what was
// compared, when and how, and either one row per folder entry or pair, or one
// row per row of a file comparison, with the counters of the summary. Built
// from a finished comparison, then handed to a writer. A folder report refers
// to nothing of the comparison it came from; a file report reads its lines
// from the comparison while it is written, one at a time, so that a report
// of millions of lines never holds them all.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/diff_table.h"
#include "file/folder_entry.h"
#include "report/inline_text.h"
#include "settings/compare_settings.h"

enum class ReportFormat : int32_t { Html = 0, Text = 1, Json = 2 };

struct ReportModel {
    std::string title = "Comparison Report";
    std::string leftRoot;
    std::string rightRoot;
    bool leftArchive = false;
    bool rightArchive = false;
    // The format of an archive side as users name it ("zip", "tar.gz"...);
    // empty when not known.
    std::string leftArchiveFormat;
    std::string rightArchiveFormat;
    std::string createdLocal;  // "%Y-%m-%d %H:%M"
    std::string createdUtc;    // "%Y-%m-%dT%H:%M:%SZ"
    std::string version;
    std::string kind;  // "folder" or "file"
    std::vector<std::string> notes;
};

enum class ReportEntryStatus : int32_t {
    Identical = 0,
    Different = 1,
    Unverified = 2,   // equal as far as compared, contents not confirmed
    NotCompared = 3,  // equal as far as compared; contents were not to be read
    OnlyLeft = 4,
    OnlyRight = 5,
    // A folder not entered (hidden or system, at the level limit, or a link
    // not followed), or an entry whose counterpart would lie inside one:
    // nothing was compared.
    NotEntered = 6,
};

struct ReportSide {
    bool present = false;
    std::wstring path;  // relative to the compared folder of its side
    uint64_t size = 0;
    InlineText modifiedLocal;  // empty without a date
    InlineText modified;       // UTC; empty without a write time
    bool directory = false;
    bool inArchive = false;
};

struct ReportEntry {
    ReportEntryStatus status = ReportEntryStatus::Identical;
    bool renamed = false;
    bool directory = false;
    ReportSide left;
    ReportSide right;
};

struct FolderReport : ReportModel {
    std::vector<ReportEntry> entries;
    uint64_t identical = 0;
    uint64_t different = 0;
    uint64_t unverified = 0;
    uint64_t notCompared = 0;
    uint64_t onlyLeft = 0;
    uint64_t onlyRight = 0;
    uint64_t notEntered = 0;
    // Why folders were not entered, for the words beside the count.
    bool notEnteredHiddenOrSystem = false;
    bool notEnteredAtLevelLimit = false;
    bool notEnteredLinks = false;
    bool notEnteredMembersBelowLeftOut = false;
    uint64_t renamed = 0;
    uint64_t folders = 0;
    uint64_t files = 0;
    uint64_t listed = 0;
    uint64_t total = 0;
};

enum class ReportLineStatus : int32_t { Identical = 0, Different = 1, OnlyLeft = 2, OnlyRight = 3 };

struct ReportLine {
    ReportLineStatus status = ReportLineStatus::Identical;
    int32_t leftLine = -1;  // 1-based; -1 without a line or for a line an edit added
    int32_t rightLine = -1;
    std::string leftText;
    std::string rightText;
};

// Takes the listed lines of a file report in order, one at a time.
using LineVisitor = std::function<void(const ReportLine&)>;
// Hands every listed line of a file report to a visitor, in order.
using LineWalk = std::function<void(const LineVisitor&)>;

struct LineReport : ReportModel {
    LineWalk forEachLine;
    uint64_t identical = 0;
    uint64_t different = 0;
    uint64_t onlyLeft = 0;
    uint64_t onlyRight = 0;
    uint64_t listed = 0;
    uint64_t total = 0;
};

// How a folder report judges a pair.
struct ReportCompareOptions {
    bool ignoreDate = false;
    bool ignoreTime = false;
    bool ignoreSize = false;
    bool ignoreNameCase = false;
    bool contentsNotRead = false;
};

namespace report {

// The text of a row's line on a side (0 left, 1 right), none without one.
using LineTextSource = std::function<std::optional<std::string>(int32_t row, int32_t side)>;

ReportCompareOptions compare_options(const CompareSettings& settings, bool contentsNotRead);

// Walks the paired entry list of a folder comparison (left entries with their
// partners, then the unpaired right ones); empty slots are skipped.
FolderReport build_folder_report(const std::vector<FFPtr>& entries, const ReportCompareOptions& options,
                                 bool includeEqual, ReportModel header);
// Hands the report's listed lines to the visitor; none when it has no walk.
void for_each_listed_line(const LineReport& report, const LineVisitor& visit);
// Counts the rows at once; the listed lines are read from `rows` and
// `lineText` while the report is written, so both must outlive it.
LineReport build_line_report(const std::vector<DiffRow>& rows, LineTextSource lineText, bool includeEqual,
                             ReportModel header);
LineReport build_line_report(std::vector<DiffRow>&& rows, LineTextSource lineText, bool includeEqual,
                             ReportModel header) = delete;

// Cell texts shared by the HTML and text writers.
std::string size_text(const ReportSide& side);
std::string path_text(const ReportSide& side);
std::string root_label(const std::string& root, bool archive);
// What names an archive side's members: its format, or "archive" when that
// is not known.
std::string archive_label(const std::string& format);
// What the folders not entered were, for the words beside their count.
std::string not_entered_text(const FolderReport& report);

}  // namespace report
