#pragma once
// Report models with every kind of row, fixed creation times and version, for
// the tests of the writers and the report file.
#include "report/report_model.h"

namespace report_fixtures {

inline ReportModel header(const char* title, const char* kind) {
    ReportModel model;
    model.title = title;
    model.kind = kind;
    model.createdLocal = "2026-12-12 05:30";
    model.createdUtc = "2026-12-12T04:30:00Z";
    model.version = "2.0";
    return model;
}

inline ReportSide side(const wchar_t* path, uint64_t size, const char* local, const char* utc, bool inArchive,
                       bool directory = false) {
    ReportSide s;
    s.present = true;
    s.path = path;
    s.size = size;
    s.modifiedLocal = local;
    s.modified = utc;
    s.inArchive = inArchive;
    s.directory = directory;
    return s;
}

inline ReportEntry entry(ReportEntryStatus status, ReportSide left, ReportSide right, bool renamed = false) {
    ReportEntry e;
    e.status = status;
    e.renamed = renamed;
    e.directory = left.directory || right.directory;
    e.left = std::move(left);
    e.right = std::move(right);
    return e;
}

// Each status, a renamed pair, an archive on the right, a folder on the left
// only, a folder not entered, a path of 70 code points, Greek and CJK names,
// a side without a date and a path holding a lone surrogate.
inline FolderReport folder_report() {
    FolderReport report;
    static_cast<ReportModel&>(report) = header("Folder Comparison", "folder");
    report.leftRoot = "C:\\data\\left";
    report.rightRoot = "C:\\data\\right.tar.gz";
    report.rightArchive = true;
    report.rightArchiveFormat = "tar.gz";
    report.notes = {"Subfolders: included (max level 99)", "Rename/move detection: on",
                    "Checked: \"a\" & 'b' <c>"};
    using S = ReportEntryStatus;
    const std::wstring longPath = L"long\\" + std::wstring(60, L'a') + L"\u00E9.txt";
    report.entries = {
        entry(S::Identical, side(L"same.txt", 10, "2026-12-01 08:15", "2026-12-01T07:15:30Z", false),
              side(L"same.txt", 10, "2026-12-01 08:15", "2026-12-01T07:15:30Z", true)),
        entry(S::Different, side(L"\u03A9.txt", 100, "2026-12-02 09:05", "2026-12-02T08:05:00Z", false),
              side(L"\u03A9.txt", 120, "2026-12-02 09:05", "2026-12-02T08:05:00Z", true)),
        entry(S::Unverified,
              side(L"\u65E5\u672C\\data.bin", 5000, "2026-12-03 10:00", "2026-12-03T09:00:00Z", false),
              side(L"\u65E5\u672C\\data.bin", 5000, "2026-12-03 10:00", "2026-12-03T09:00:00Z", true)),
        entry(S::NotCompared, side(L"notes.log", 42, "2026-12-04 11:30", "2026-12-04T10:30:00Z", false),
              side(L"notes.log", 42, "", "", true)),
        entry(S::OnlyLeft, side(L"old folder", 0, "2026-11-30 23:59", "2026-11-30T22:59:00Z", false, true), {}),
        entry(S::OnlyRight, {}, side(longPath.c_str(), 2048, "2026-12-05 00:00", "2026-12-04T23:00:00Z", true)),
        entry(S::Identical, side(L"report-old.txt", 7, "2026-12-06 12:00", "2026-12-06T11:00:00Z", false),
              side(L"report-new.txt", 7, "2026-12-06 12:00", "2026-12-06T11:00:00Z", true), true),
        entry(S::OnlyLeft, side(L"bad\xD800name.txt", 3, "2026-12-07 13:45", "2026-12-07T12:45:00Z", false), {}),
        entry(S::NotEntered, side(L".git", 0, "2026-12-08 14:00", "2026-12-08T13:00:00Z", false, true), {}),
    };
    report.total = 9;
    report.identical = 2;
    report.different = 1;
    report.unverified = 1;
    report.notCompared = 1;
    report.onlyLeft = 2;
    report.onlyRight = 1;
    report.notEntered = 1;
    report.notEnteredHiddenOrSystem = true;
    report.renamed = 1;
    report.folders = 2;
    report.files = 7;
    report.listed = 9;
    return report;
}

inline ReportLine line(ReportLineStatus status, int32_t left, const char* leftText, int32_t right,
                       const char* rightText) {
    return ReportLine{status, left, right, leftText, rightText};
}

// A walk over lines made beforehand, as a test gives them.
inline LineWalk lines_walk(std::vector<ReportLine> lines) {
    return [lines = std::move(lines)](const LineVisitor& visit) {
        for (const ReportLine& line : lines)
            visit(line);
    };
}

// Every line a report lists, in order.
inline std::vector<ReportLine> listed_lines(const LineReport& report) {
    std::vector<ReportLine> lines;
    report.forEachLine([&lines](const ReportLine& line) { lines.push_back(line); });
    return lines;
}

// Each status, a line an edit added, a tab, 0x01, a stray E9 byte and markup
// that would close the cell.
inline LineReport line_report() {
    LineReport report;
    static_cast<ReportModel&>(report) = header("File Comparison", "file");
    report.leftRoot = "C:\\src\\a.txt";
    report.rightRoot = "C:\\src\\b.txt";
    report.notes = {"Ignored when comparing: trailing blanks", "Tabs expanded to 4 columns"};
    using S = ReportLineStatus;
    report.forEachLine = lines_walk({
        line(S::Identical, 1, "int\tx;", 1, "int\tx;"),
        line(S::Different, 2, "a\x01" "b", 2, "a\xE9" "b"),
        line(S::OnlyLeft, 3, "</pre></td><script>alert(1)</script>", -1, ""),
        line(S::OnlyRight, -1, "", 3, "added"),
        line(S::Different, 4, "old", -1, "typed"),
    });
    report.total = 5;
    report.identical = 1;
    report.different = 2;
    report.onlyLeft = 1;
    report.onlyRight = 1;
    report.listed = 5;
    return report;
}

}  // namespace report_fixtures
