/*
 * Turns a finished comparison into the models that reports are written from, and supplies the
 * small texts shown for sizes, paths, roots and skipped folders. A folder report is built whole in
 * one pass: each pair gets its two sides, a status and its counts, and leaves the list again if it
 * is equal and equal rows are not wanted. A line report is only counted up front; its rows are
 * produced on demand through for_each_listed_line. In both, the counts cover rows that are not
 * listed too, so includeEqual changes the listing but not the totals.
 */
#include "report/report_model.h"

#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "compare/not_entered.h"
#include "file/not_entered_reason.h"
#include "util/str.h"

namespace {

// Packed local date word: day in bits 0-7, month in 8-15, year - 1920 in 16-23.
constexpr uint32_t kByteMask = 0xFF;
// A year byte of 106 gives 2026. The byte ends at 255, so the year is at most 2175 and fits four
// digits.
constexpr unsigned kFirstPackedYear = 1920;

constexpr unsigned kDecimal = 10;
// From these bounds on a value no longer fits its fixed-width field, and the date functions leave
// put_digits for fmt.
constexpr unsigned kTwoDigitsEnd = 100;
constexpr unsigned kFourDigitsEnd = 10000;

// Joins the parent's relative path and the name: "a\b" and "c.txt" give "a\b\c.txt". Without a
// parent, or directly under the root, the name stands alone with no leading backslash.
std::wstring relative_path(const FF& entry) {
    if (!entry.parent || entry.parent->relPath.empty())
        return entry.name;
    const std::wstring& folder = entry.parent->relPath;
    std::wstring path;
    path.reserve(folder.size() + 1 + entry.name.size());
    path += folder;
    path += L'\\';
    path += entry.name;
    return path;
}

// Writes `value` in exactly `digits` digits at `out`, which it returns moved
// past them; the value has no more digits than that.
char* put_digits(char* out, unsigned value, int digits) {
    // Filled from the last digit back, which yields the leading zeros: 7 in two digits writes '7',
    // then '0'. A longer value would silently lose its front digits.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % kDecimal);
        value /= kDecimal;
    }
    return out + digits;
}

// "YYYY-MM-DD HH:MM", written by hand: fmt costs more than the rest of a row.
InlineText local_date_text(const FF& entry) {
    const unsigned day = entry.date & kByteMask;
    // Day zero means there is no date, so the text stays empty.
    if (day == 0)
        return {};
    const unsigned month = (entry.date >> 8) & kByteMask;
    const unsigned year = ((entry.date >> 16) & kByteMask) + kFirstPackedYear;
    // The hour is the top byte of the time word and the minute the one below: 0x0E050000 is 14:05.
    // The lower 16 bits are not shown.
    const unsigned hour = (entry.time >> 24) & kByteMask;
    const unsigned minute = (entry.time >> 16) & kByteMask;
    // A byte can hold up to 255. fmt widens the field for such a value, where put_digits would
    // turn 130 into 30.
    if (std::max({month, day, hour, minute}) >= kTwoDigitsEnd)
        return InlineText(fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}", year, month, day, hour, minute));
    // Exactly the 16 characters of the pattern, without a terminator: the length is taken from
    // `at`.
    char text[16];
    char* at = put_digits(text, year, 4);
    *at++ = '-';
    at = put_digits(at, month, 2);
    *at++ = '-';
    at = put_digits(at, day, 2);
    *at++ = ' ';
    at = put_digits(at, hour, 2);
    *at++ = ':';
    at = put_digits(at, minute, 2);
    return std::string_view(text, static_cast<size_t>(at - text));
}

// "YYYY-MM-DDTHH:MM:SSZ".
InlineText utc_text(uint64_t writeTime) {
    // Zero stands for no time; converted, it would read as a date in 1601.
    if (writeTime == 0)
        return {};
    FILETIME fileTime{static_cast<DWORD>(writeTime), static_cast<DWORD>(writeTime >> 32)};
    SYSTEMTIME utc{};
    if (!FileTimeToSystemTime(&fileTime, &utc))
        return {};
    // A file time can reach years beyond 9999, which would not fit the 20-character buffer below.
    if (utc.wYear >= kFourDigitsEnd)
        return InlineText(fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", utc.wYear, utc.wMonth, utc.wDay,
                                      utc.wHour, utc.wMinute, utc.wSecond));
    char text[20];
    char* at = put_digits(text, utc.wYear, 4);
    *at++ = '-';
    at = put_digits(at, utc.wMonth, 2);
    *at++ = '-';
    at = put_digits(at, utc.wDay, 2);
    *at++ = 'T';
    at = put_digits(at, utc.wHour, 2);
    *at++ = ':';
    at = put_digits(at, utc.wMinute, 2);
    *at++ = ':';
    at = put_digits(at, utc.wSecond, 2);
    *at++ = 'Z';
    return std::string_view(text, static_cast<size_t>(at - text));
}

// A null entry leaves the side untouched, so the side must be passed in freshly made.
void fill_side(ReportSide& side, const FF* entry, bool inArchive) {
    if (entry == nullptr)
        return;
    side.present = true;
    side.path = relative_path(*entry);
    side.size = entry->size;
    side.modifiedLocal = local_date_text(*entry);
    side.modified = utc_text(entry->writeTime);
    side.directory = entry->isFolder();
    side.inArchive = inArchive;
}

// A pair marked as renamed is compared as if name case were ignored, whatever the option says.
// When only the contents could settle the pair, the result depends on whether they were meant to
// be read: NotCompared is later treated as equal for the listing, while Unverified stays listed.
ReportEntryStatus pair_status(const FF& left, const FF& right, const ReportCompareOptions& options, bool renamedMark) {
    switch (left.compare(right, options.ignoreDate, options.ignoreTime, options.ignoreSize,
                         options.ignoreNameCase || renamedMark)) {
    case EntryCompareResult::Equal: return ReportEntryStatus::Identical;
    case EntryCompareResult::ContentNeeded:
        return options.contentsNotRead ? ReportEntryStatus::NotCompared : ReportEntryStatus::Unverified;
    case EntryCompareResult::Different: break;
    }
    return ReportEntryStatus::Different;
}

// Called for both sides of a row that was not entered. The flags are only ever set, so they gather
// the reasons of the whole report for not_entered_text. A reason other than the three named ones
// counts as hidden or system.
void note_not_entered_reason(FolderReport& report, const FF* side) {
    if (!not_entered::isFolder(side))
        return;
    if (side->notEntered == not_entered_reason::kLevelLimit)
        report.notEnteredAtLevelLimit = true;
    else if (side->notEntered == not_entered_reason::kLinkNotFollowed)
        report.notEnteredLinks = true;
    else if (side->notEntered == not_entered_reason::kMembersBelowLeftOut)
        report.notEnteredMembersBelowLeftOut = true;
    else
        report.notEnteredHiddenOrSystem = true;
}

// A row adds to one of these counters by its status. The renamed, folder and file counts are kept
// apart and overlap them.
void count_status(FolderReport& report, ReportEntryStatus status) {
    switch (status) {
    case ReportEntryStatus::Identical: ++report.identical; break;
    case ReportEntryStatus::Different: ++report.different; break;
    case ReportEntryStatus::Unverified: ++report.unverified; break;
    case ReportEntryStatus::NotCompared: ++report.notCompared; break;
    case ReportEntryStatus::OnlyLeft: ++report.onlyLeft; break;
    case ReportEntryStatus::OnlyRight: ++report.onlyRight; break;
    case ReportEntryStatus::NotEntered: ++report.notEntered; break;
    }
}

// Zero-based index to the number shown: 0 becomes 1, and a negative index becomes -1 for no line.
int32_t line_number(int32_t index) {
    return index >= 0 ? index + 1 : -1;
}

// A missing side decides before the flags are looked at. Both the counting and the later listing
// use this function, so a Different flag changed in between would make them disagree.
ReportLineStatus line_status(const DiffRow& row) {
    if (row.left == -1)
        return ReportLineStatus::OnlyRight;
    if (row.right == -1)
        return ReportLineStatus::OnlyLeft;
    return (row.loadFlags() & RowFlags::Different) != 0 ? ReportLineStatus::Different : ReportLineStatus::Identical;
}

}  // namespace

namespace report {

ReportCompareOptions compare_options(const CompareSettings& settings, bool contentsNotRead) {
    ReportCompareOptions options;
    options.ignoreDate = (settings.dirFlags & dir_flags::IgnoreDate) != 0;
    options.ignoreTime = (settings.dirFlags & dir_flags::IgnoreTime) != 0;
    options.ignoreSize = (settings.dirFlags & dir_flags::IgnoreSize) != 0;
    options.ignoreNameCase = (settings.dirFlags & dir_flags::IgnoreNameCase) != 0;
    options.contentsNotRead = contentsNotRead;
    return options;
}

FolderReport build_folder_report(const std::vector<FFPtr>& entries, const ReportCompareOptions& options,
                                 bool includeEqual, ReportModel header) {
    FolderReport report;
    // Moved in before the loop, which reads the archive flags of the header for each side.
    static_cast<ReportModel&>(report) = std::move(header);
    if (includeEqual)
        report.entries.reserve(entries.size());
    for (const FFPtr& element : entries) {
        if (!element)
            continue;
        // An element may stand for either side, with its partner on the other. One with side 1 and
        // no partner gives a null left and ends as OnlyRight.
        const bool onRight = element->side == 1;
        const FF* left = onRight ? element->partner.get() : element.get();
        const FF* right = onRight ? element.get() : element->partner.get();

        // Built in place; taken out again when not listed.
        ReportEntry& entry = report.entries.emplace_back();
        fill_side(entry.left, left, report.leftArchive);
        fill_side(entry.right, right, report.rightArchive);
        // The mark may sit on either half of the pair, but the row counts as renamed only when
        // both sides exist.
        const bool renamedMark = element->renamed != 0 || (element->partner && element->partner->renamed != 0);
        entry.renamed = renamedMark && left != nullptr && right != nullptr;
        entry.directory = (left != nullptr && left->isFolder()) || (right != nullptr && right->isFolder());
        // Tested first, so a folder that was not entered is reported as such even when the other
        // side is missing.
        if (not_entered::coversRow(left, right)) {
            entry.status = ReportEntryStatus::NotEntered;
            note_not_entered_reason(report, left);
            note_not_entered_reason(report, right);
        } else if (left != nullptr && right != nullptr)
            entry.status = pair_status(*left, *right, options, renamedMark);
        else
            entry.status = left != nullptr ? ReportEntryStatus::OnlyLeft : ReportEntryStatus::OnlyRight;

        ++report.total;
        count_status(report, entry.status);
        if (entry.renamed)
            ++report.renamed;
        if (entry.directory)
            ++report.folders;
        else
            ++report.files;
        const bool equal =
            entry.status == ReportEntryStatus::Identical || entry.status == ReportEntryStatus::NotCompared;
        // `entry` dangles after the pop, so this has to stay the last step for the row.
        if (!includeEqual && equal)
            report.entries.pop_back();
    }
    report.listed = report.entries.size();
    return report;
}

LineReport build_line_report(const std::vector<DiffRow>& rows, LineTextSource lineText, bool includeEqual,
                             ReportModel header) {
    LineReport report;
    static_cast<ReportModel&>(report) = std::move(header);
    for (const DiffRow& row : rows) {
        ++report.total;
        switch (line_status(row)) {
        case ReportLineStatus::Identical: ++report.identical; break;
        case ReportLineStatus::Different: ++report.different; break;
        case ReportLineStatus::OnlyLeft: ++report.onlyLeft; break;
        case ReportLineStatus::OnlyRight: ++report.onlyRight; break;
        }
    }
    // Must match the filter in forEachLine: 10 rows with 7 identical list 3.
    report.listed = includeEqual ? report.total : report.total - report.identical;
    // The rows are held by reference, so the caller's vector must outlive the report, as must
    // anything the text source refers to. Each call walks them from the start.
    report.forEachLine = [&rows, lineText = std::move(lineText), includeEqual](const LineVisitor& visit) {
        const auto textOf = [&](int32_t row, int32_t side, std::string& text) {
            std::optional<std::string> found = lineText ? lineText(row, side) : std::nullopt;
            text = found ? std::move(*found) : std::string();
        };
        // One line record serves every row: its strings keep their storage.
        ReportLine line;
        for (size_t index = 0; index < rows.size(); ++index) {
            const DiffRow& row = rows[index];
            line.status = line_status(row);
            if (!includeEqual && line.status == ReportLineStatus::Identical)
                continue;
            // The text source is asked by position in `rows`, not by line number, so it must use
            // the same row order.
            const auto rowIndex = static_cast<int32_t>(index);
            line.leftLine = line_number(row.left);
            line.rightLine = line_number(row.right);
            // Cleared because the shared record still holds the previous row's text.
            if (row.left == -1)
                line.leftText.clear();
            else
                textOf(rowIndex, 0, line.leftText);
            if (row.right == -1)
                line.rightText.clear();
            else
                textOf(rowIndex, 1, line.rightText);
            // The next row overwrites this record, so a visitor that keeps a text needs its own
            // copy.
            visit(line);
        }
    };
    return report;
}

void for_each_listed_line(const LineReport& report, const LineVisitor& visit) {
    if (report.forEachLine)
        report.forEachLine(visit);
}

// An absent side gives an empty text, which keeps it apart from an empty file's "0".
std::string size_text(const ReportSide& side) {
    if (!side.present)
        return {};
    if (side.directory)
        return "<DIR>";
    return std::to_string(side.size);
}

std::string path_text(const ReportSide& side) {
    if (!side.present || side.path.empty())
        return {};
    return str::to_utf8(side.path);
}

std::string root_label(const std::string& root, bool archive) {
    return archive ? root + "  (archive)" : root;
}

// A format that is not known falls back to the plain word.
std::string archive_label(const std::string& format) {
    return format.empty() ? std::string("archive") : format;
}

std::string not_entered_text(const FolderReport& report) {
    std::vector<std::string_view> reasons;
    if (report.notEnteredHiddenOrSystem)
        reasons.push_back("hidden or system folders");
    if (report.notEnteredAtLevelLimit)
        reasons.push_back("folders at the level limit");
    if (report.notEnteredLinks)
        reasons.push_back("links not followed");
    if (report.notEnteredMembersBelowLeftOut)
        reasons.push_back("archive files with members below them left out");
    // With no flag set the text names the same reason that note_not_entered_reason falls back to,
    // so the sentence never starts empty.
    if (reasons.empty())
        reasons.push_back("hidden or system folders");
    std::string text;
    for (size_t i = 0; i < reasons.size(); ++i) {
        // Three reasons read "a, b and c": the second is preceded by a comma, the last by "and".
        if (i != 0)
            text += i + 1 == reasons.size() ? " and " : ", ";
        text += reasons[i];
    }
    return text + ", contents not compared";
}

}  // namespace report
