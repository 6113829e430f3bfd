// The report file on real files: the atomic replacement and its failures,
// the format named by an extension and the option notes.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/report_file.h"
#include "report/report_notes.h"
#include "support/planted_names.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PlantedNames;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// The bytes are captured by value because the returned writer outlives the parameter.
report::DocumentWriter writes(std::string bytes) {
    return [bytes](std::ostream& out) { out << bytes; };
}

// The search goes down the whole tree, so a temporary file left in a folder that the write itself
// made is found too.
bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == L".tmp")
            return true;
    return false;
}

// Error texts show the target as UTF-8 between quotes, and this builds the same form for the
// expected messages.
std::string quoted(const fs::path& path) {
    return "\"" + str::path_to_utf8(path) + "\"";
}

TEST(ReportFile, WritesThroughMissingFoldersAndReplacesAnOldReport) {
    TempFolder temp;
    // Neither "new" nor "deeper" exists yet, so the first write has to make both. The accented
    // letter takes the path through a name outside ASCII.
    const fs::path target = temp.path() / L"new" / L"deeper" / L"r\u00E9port.html";
    EXPECT_EQ(report::write_file_atomically(target, writes("first")), "");
    EXPECT_EQ(read_file(target), "first");
    // The second write meets the file that the first one made, so it goes through the replacement
    // of an existing report. An empty string is the sign of success.
    EXPECT_EQ(report::write_file_atomically(target, writes("second\n")), "");
    EXPECT_EQ(read_file(target), "second\n");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

// Two ways to block the last step: a read-only target and a target held open. In both the new
// bytes can be written beside the target, so the message is "cannot replace" and not "cannot
// write", and the temporary file has to be removed again.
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
        // Without the open handle nothing would stand in the way of the replacement, and the check
        // below would fail for the wrong reason.
        ASSERT_TRUE(open);
        EXPECT_EQ(report::write_file_atomically(held, writes("new")), "cannot replace " + quoted(held));
    }
    // Read once the block has closed the handle, so the check sees what is left when the viewer
    // has gone.
    EXPECT_EQ(read_file(held), "old json");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

// No folder can be made below a plain file, so the write fails before there is anything to put in
// place. The message therefore differs from that of a failed replacement.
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
    // The writer returns normally after some output and leaves just the bad bit behind. The
    // function has to look at the stream's state before it replaces the target, or "partial" would
    // take the place of "old".
    const std::string error = report::write_file_atomically(target, [](std::ostream& out) {
        out << "partial";
        out.setstate(std::ios::badbit);
    });
    EXPECT_EQ(error, "writing " + quoted(target) + " failed (disk full?)");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

// An exception from the writer reaches the caller as it is, instead of becoming an error text. The
// cleanup must therefore also happen while the stack unwinds.
TEST(ReportFile, AWriterThatThrowsLeavesNoTemporaryFileAndTheTargetUntouched) {
    TempFolder temp;
    const fs::path target = temp.path() / L"report.html";
    write_file(target, "old");
    EXPECT_THROW(report::write_file_atomically(target,
                                               [](std::ostream& out) {
                                                   // A large body comes before the throw, so the
                                                   // failure happens well into the output and not at
                                                   // its start.
                                                   out << std::string(100000, 'x');
                                                   throw std::runtime_error("writer failed");
                                               }),
                 std::runtime_error);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_FALSE(has_temporary_file(temp.path()));
}

// Someone who may write beside a report plants the names it might be written
// through: a second name of a file of theirs, and a file. Each stays as it was.
TEST(ReportFile, NoNameThatWasThereIsWrittenThrough) {
    TempFolder temp;
    const fs::path linked = temp.path() / L"linked.html";
    const fs::path planted = temp.path() / L"planted.html";
    const fs::path victim = temp.path() / L"elsewhere.txt";
    PlantedNames names;
    // If the report were written through this name, the bytes would land in the victim file,
    // because a hard link is a second name of the same file.
    names.hardLink(testing_support::foreseeable_temporary(linked), victim);
    names.file(testing_support::foreseeable_temporary(planted));

    EXPECT_EQ(report::write_file_atomically(linked, writes("linked report")), "");
    EXPECT_EQ(report::write_file_atomically(planted, writes("planted report")), "");
    // Checked after both writes, so it covers the linked name and the planted file together.
    names.expectUnchanged();
    EXPECT_EQ(read_file(linked), "linked report");
    EXPECT_EQ(read_file(planted), "planted report");

    // A target that is itself a second name of another file loses that name;
    // the other file keeps its bytes.
    const fs::path theirs = temp.path() / L"theirs.txt";
    write_file(theirs, "theirs\n");
    const fs::path target = temp.path() / L"report.txt";
    // Both names now lead to one file. Opening the target and writing into it would change
    // theirs.txt as well; putting a new file under the target's name cuts the tie and leaves the
    // old bytes to the other name.
    ASSERT_TRUE(CreateHardLinkW(target.c_str(), theirs.c_str(), nullptr));
    EXPECT_EQ(report::write_file_atomically(target, writes("report")), "");
    EXPECT_EQ(read_file(target), "report");
    EXPECT_EQ(read_file(theirs), "theirs\n");
}

// The temporary file lies beside the target under a name of random digits,
// another at every write.
TEST(ReportFile, TheTemporaryNameCannotBeForeseen) {
    TempFolder temp;
    const fs::path target = temp.path() / L"report.html";
    std::vector<std::wstring> seen;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(report::write_file_atomically(target,
                                                [&](std::ostream& out) {
                                                    // The folder is listed from inside the writer, since
                                                    // the temporary file is there while the report is
                                                    // being written and gone once the call returns.
                                                    for (const auto& entry : fs::directory_iterator(temp.path()))
                                                        if (entry.path().extension() == L".tmp")
                                                            seen.push_back(entry.path().filename().native());
                                                    out << "report";
                                                }),
                  "");
    // Two writes with one temporary file each give two names. The test must stop here on another
    // count, as the next line indexes both.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);
    for (const std::wstring& name : seen) {
        EXPECT_TRUE(name.starts_with(L"report.html.")) << str::to_utf8(name);
        // The prefix has 12 characters, then come 16 digits and the 4 of ".tmp", which makes 32.
        EXPECT_EQ(name.size(), std::wstring(L"report.html.").size() + 16 + 4) << str::to_utf8(name);
        EXPECT_NE(name, testing_support::foreseeable_temporary(L"report.html").native());
    }
}

// The last extension decides, without regard to case. An unknown one, a missing one, a lone final
// dot and a dot in a folder's name all lead to the fallback given as second argument.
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
    // With Text as the fallback, data.json.bak would give Text even if .bak were taken for a text
    // type. Asking again with Html shows that the fallback itself comes back.
    EXPECT_EQ(report::format_from_extension("data.json.bak", ReportFormat::Html), ReportFormat::Html);
}

TEST(ReportNotes, FolderReportsDescribeTheFolderFlagsInOrder) {
    CompareSettings settings;
    // The level appears in the notes just when Recursive is set; the second call below keeps 7 and
    // says "not scanned".
    settings.subDirLevel = 7;
    settings.dirFlags = dir_flags::Recursive | dir_flags::IgnoreDate | dir_flags::IgnoreTime |
                        dir_flags::IgnoreSize | dir_flags::IgnoreNameCase | dir_flags::DetectRenames |
                        dir_flags::NoSingles;
    // The ignored items come in the fixed order size, date, time, name case, whatever the order of
    // the flags above. The last argument tells whether identical items are listed; false adds the
    // closing note.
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
    // Just the number of notes is checked here: three, although no flag that ignores something is
    // set.
    settings.dirFlags = dir_flags::NoSubfolderRows;
    EXPECT_EQ(report::describe_options(settings, true, true).size(), 3u);
}

TEST(ReportNotes, FileReportsDescribeTheCompareFlags) {
    CompareSettings settings;
    settings.tabSize = 8;
    // As with folders, the order of the words is fixed: trailing blanks come first and case last,
    // the reverse of the flags here.
    settings.flags = compare_flags::IgnoreCase | compare_flags::IgnoreBlanks | compare_flags::IgnoreTrailingBlanks |
                     compare_flags::ExpandTabs;
    EXPECT_EQ(report::describe_options(settings, false, false),
              (std::vector<std::string>{"Ignored when comparing: trailing blanks, white space, case",
                                        "Tabs expanded to 8 columns",
                                        "Identical lines are counted in the summary but not listed."}));
    // Inline differences earn no note, and with identical lines listed nothing remains to be said,
    // so the list is empty.
    settings.flags = compare_flags::InlineDifferences;
    EXPECT_TRUE(report::describe_options(settings, false, true).empty());
}

}  // namespace
