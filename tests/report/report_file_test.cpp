// The report file on real files: the atomic replacement and its failures,
// the format named by an extension and the option notes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "report/report_file.h"
#include "report/report_notes.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

report::DocumentWriter writes(std::string bytes) {
    return [bytes](std::ostream& out) { out << bytes; };
}

bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == L".tmp")
            return true;
    return false;
}

std::string quoted(const fs::path& path) {
    return "\"" + str::path_to_utf8(path) + "\"";
}

TEST(ReportFile, WritesThroughMissingFoldersAndReplacesAnOldReport) {
    TempFolder temp;
    const fs::path target = temp.path() / L"new" / L"deeper" / L"r\u00E9port.html";
    EXPECT_EQ(report::write_file_atomically(target, writes("first")), "");
    EXPECT_EQ(read_file(target), "first");
    EXPECT_EQ(report::write_file_atomically(target, writes("second\n")), "");
    EXPECT_EQ(read_file(target), "second\n");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

TEST(ReportFile, ATargetThatCannotBeReplacedKeepsItsBytesAndNoTemporaryFileStays) {
    TempFolder temp;
    const fs::path readOnly = temp.path() / L"read-only.html";
    write_file(readOnly, "old report");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(report::write_file_atomically(readOnly, writes("new")), "cannot replace " + quoted(readOnly));
    EXPECT_EQ(read_file(readOnly), "old report");

    const fs::path held = temp.path() / L"held.json";
    write_file(held, "old json");
    {
        // Open as a viewer might: reading and writing shared, deleting not.
        const FileHandle open(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(open);
        EXPECT_EQ(report::write_file_atomically(held, writes("new")), "cannot replace " + quoted(held));
    }
    EXPECT_EQ(read_file(held), "old json");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

TEST(ReportFile, AParentThatIsAFileCannotBeWritten) {
    TempFolder temp;
    const fs::path blocker = temp.path() / L"blocker";
    write_file(blocker, "x");
    const fs::path target = blocker / L"report.html";
    EXPECT_EQ(report::write_file_atomically(target, writes("new")), "cannot write " + quoted(target));
    EXPECT_EQ(read_file(blocker), "x");
}

TEST(ReportFile, AFailingStreamIsReportedAndTheOldReportKept) {
    TempFolder temp;
    const fs::path target = temp.path() / L"report.txt";
    write_file(target, "old");
    const std::string error = report::write_file_atomically(target, [](std::ostream& out) {
        out << "partial";
        out.setstate(std::ios::badbit);
    });
    EXPECT_EQ(error, "writing " + quoted(target) + " failed (disk full?)");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

TEST(ReportFile, AWriterThatThrowsLeavesNoTemporaryFileAndTheTargetUntouched) {
    TempFolder temp;
    const fs::path target = temp.path() / L"report.html";
    write_file(target, "old");
    EXPECT_THROW(report::write_file_atomically(target,
                                               [](std::ostream& out) {
                                                   out << std::string(100000, 'x');
                                                   throw std::runtime_error("writer failed");
                                               }),
                 std::runtime_error);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(has_temporary_file(temp.path()));
    EXPECT_FALSE(fs::exists(report::temporary_path_for(target)));
}

TEST(ReportFile, TheTemporaryNameCarriesTheProcessId) {
    const fs::path temporary = report::temporary_path_for(L"C:\\out\\report.html");
    EXPECT_EQ(temporary.native(), L"C:\\out\\report.html." + std::to_wstring(GetCurrentProcessId()) + L".tmp");
}

TEST(ReportFile, TheExtensionNamesTheFormat) {
    const struct {
        const char* path;
        ReportFormat format;
    } cases[] = {
        {"Report.HTML", ReportFormat::Html},      {"r.htm", ReportFormat::Html},
        {"notes.log", ReportFormat::Text},        {"a.TXT", ReportFormat::Text},
        {"a.text", ReportFormat::Text},           {"data.Json", ReportFormat::Json},
        {"data.json.bak", ReportFormat::Text},
        {"name", ReportFormat::Text},             {"my.folder\\name", ReportFormat::Text},
        {"trailing.", ReportFormat::Text},        {"", ReportFormat::Text},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::format_from_extension(c.path, ReportFormat::Text), c.format) << c.path;
    EXPECT_EQ(report::format_from_extension("data.json.bak", ReportFormat::Html), ReportFormat::Html);
}

TEST(ReportNotes, FolderReportsDescribeTheFolderFlagsInOrder) {
    CompareSettings settings;
    settings.subDirLevel = 7;
    settings.dirFlags = dir_flags::Recursive | dir_flags::IgnoreDate | dir_flags::IgnoreTime |
                        dir_flags::IgnoreSize | dir_flags::IgnoreNameCase | dir_flags::DetectRenames |
                        dir_flags::NoSingles;
    EXPECT_EQ(report::describe_options(settings, true, false),
              (std::vector<std::string>{
                  "Subfolders: included (max level 7)",
                  "Ignored when comparing: size, date, time, name case",
                  "Rename/move detection: on",
                  "The Single files / Subdirectories view filters do not limit this report - it covers the whole "
                  "comparison.",
                  "Identical items are counted in the summary but not listed.",
              }));
    settings.dirFlags = dir_flags::IgnoreTime;
    EXPECT_EQ(report::describe_options(settings, true, true),
              (std::vector<std::string>{"Subfolders: not scanned", "Ignored when comparing: time",
                                        "Rename/move detection: off"}));
    settings.dirFlags = dir_flags::NoSubfolderRows;
    EXPECT_EQ(report::describe_options(settings, true, true).size(), 3u);
}

TEST(ReportNotes, FileReportsDescribeTheCompareFlags) {
    CompareSettings settings;
    settings.tabSize = 8;
    settings.flags = compare_flags::IgnoreCase | compare_flags::IgnoreBlanks | compare_flags::IgnoreTrailingBlanks |
                     compare_flags::ExpandTabs;
    EXPECT_EQ(report::describe_options(settings, false, false),
              (std::vector<std::string>{"Ignored when comparing: trailing blanks, white space, case",
                                        "Tabs expanded to 8 columns",
                                        "Identical lines are counted in the summary but not listed."}));
    settings.flags = compare_flags::InlineDifferences;
    EXPECT_TRUE(report::describe_options(settings, false, true).empty());
}

}  // namespace
