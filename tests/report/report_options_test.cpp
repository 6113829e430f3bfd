// The /report mode's own options and its log with the pruning of old logs.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "report/report_log.h"
#include "report/report_options.h"
#include "support/stdout_redirect.h"
#include "support/log_lines.h"
#include "support/short_volume.h"
#include "support/planted_names.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The option name is lower-cased and the value is cut off at the first =, so /OUT=a=b gives the
// value a=b. The last field tells an empty value from none: -Out= has one, --Include-Equal does
// not. A single letter after one dash is not split, though after a slash it is, and a bare prefix
// or a plain path gives an empty result.
TEST(ReportOptions, SplitRecognisesTheThreePrefixesAndKeepsTheValueAsTyped) {
    const struct {
        const char* arg;
        report::SplitOption split;
    } cases[] = {
        {"--out=X.html", {"out", "X.html", true}},
        {"/OUT=a=b", {"out", "a=b", true}},
        {"-Out=", {"out", "", true}},
        {"--Include-Equal", {"include-equal", "", false}},
        {"/x", {"x", "", false}},
        {"-ab", {"ab", "", false}},
        {"-c", {}},
        {"-", {}},
        {"/", {}},
        {"--", {}},
        {"left", {}},
        {"C:\\data", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::split_option(c.arg), c.split) << c.arg;
}

// parse_options removes what it understands from the vector it is given, /report included, and
// leaves the program name, the paths and foreign switches such as -c+ and -x in place for whoever
// reads the arguments next.
TEST(ReportOptions, ParsingTakesItsOwnOptionsAndLeavesTheRestInOrder) {
    const struct {
        Args args;
        ReportCliOptions expected;
        Args rest;
    } cases[] = {
        {{"prog", "/report", "a", "b", "--out", "r.json"},
         {"r.json", "", ReportFormat::Json, false, false, false, ""},
         {"prog", "a", "b"}},
        {{"prog", "-REPORT", "-c+", "a", "/out=R.LOG", "-x", "b"},
         {"R.LOG", "", ReportFormat::Text, false, false, false, ""},
         {"prog", "-c+", "a", "-x", "b"}},
        {{"prog", "--report", "a", "b", "-out=r", "--format", "TXT", "--log", "my log.txt"},
         {"r", "my log.txt", ReportFormat::Text, false, false, false, ""},
         {"prog", "a", "b"}},
        {{"prog", "a", "b", "--out=r.html", "--format=json", "--include-equal=no", "--content"},
         {"r.html", "", ReportFormat::Json, true, true, false, ""},
         {"prog", "a", "b"}},
        {{"prog", "a", "b", "--reverify", "/log=x.log", "--out", "--weird"},
         {"--weird", "x.log", ReportFormat::Html, false, true, true, ""},
         {"prog", "a", "b"}},
        {{"prog", "a", "b", "--out=r.htm"}, {"r.htm", "", ReportFormat::Html, false, false, false, ""},
         {"prog", "a", "b"}},
    };
    for (const auto& c : cases) {
        // A copy, because parsing shortens the vector, while the messages below print the
        // arguments as they were given.
        Args args = c.args;
        const ReportCliOptions options = report::parse_options(args);
        EXPECT_EQ(options.error, "") << fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_EQ(options.outPath, c.expected.outPath);
        EXPECT_EQ(options.logPath, c.expected.logPath);
        EXPECT_EQ(options.format, c.expected.format) << fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_EQ(options.includeEqual, c.expected.includeEqual);
        EXPECT_EQ(options.content, c.expected.content);
        EXPECT_EQ(options.reverify, c.expected.reverify);
        EXPECT_EQ(args, c.rest);
    }
}

// The problem met first in the argument order is the one reported: in the last case the bad format
// comes before the --out without a value. An empty --out= counts as not given, while a trailing
// --out is missing its argument. The word htm is no format name, although it works as a file
// extension. Messages use the -- spelling even for /format.
TEST(ReportOptions, ErrorsNameTheFirstProblem) {
    const struct {
        Args args;
        const char* error;
    } cases[] = {
        {{"prog", "a", "b"}, "--out <file> is required"},
        {{"prog", "a", "b", "--out="}, "--out <file> is required"},
        {{"prog", "a", "b", "--out"}, "--out needs an argument"},
        {{"prog", "a", "b", "--out", "r", "--log"}, "--log needs an argument"},
        {{"prog", "a", "b", "--out", "r", "/format"}, "--format needs an argument"},
        {{"prog", "a", "b", "--out", "r", "--format", "htm"}, "--format must be html, text or json"},
        {{"prog", "a", "b", "--format=pdf", "--out"}, "--format must be html, text or json"},
    };
    for (const auto& c : cases) {
        Args args = c.args;
        EXPECT_EQ(report::parse_options(args).error, c.error) << fmt::format("{}", fmt::join(c.args, " "));
    }
}

// The log grows under a temporary name in the folder of the final one, so taking the final name at
// the end is a rename within one folder. exit writes the last line, does that rename and hands the
// code back for the caller to return.
TEST(ReportLog, LinesReachTheFileWhichTakesItsNameAtTheExit) {
    testing_support::TempFolder temp;
    const fs::path final = temp.path() / L"run \u00E9.log";
    ReportLog log;
    log.open(final);
    ASSERT_TRUE(log.isOpen());
    EXPECT_EQ(log.temporaryPath().parent_path(), final.parent_path());
    // The temporary name is the full final name, then a dot, some further part and .tmp. Pruning
    // recognises a leftover by this form.
    EXPECT_TRUE(log.temporaryPath().filename().native().starts_with(final.filename().native() + L"."));
    EXPECT_EQ(log.temporaryPath().extension(), L".tmp");
    log.line("first");
    log.line("\xCE\xA9 second");
    EXPECT_FALSE(fs::exists(final)) << "the final name exists only once the run ends";
    EXPECT_EQ(log.exit(1), 1);
    EXPECT_EQ(testing_support::read_file(final), "first\n\xCE\xA9 second\nexit=1\n");
    EXPECT_FALSE(fs::exists(log.temporaryPath()));
}

// Names planted at the log's foreseeable temporary name, a second name of
// someone else's file and a file, stay as they were; the log is written whole.
TEST(ReportLog, NoNameThatWasThereIsWrittenThrough) {
    testing_support::TempFolder temp;
    const fs::path linked = temp.path() / L"linked.log";
    const fs::path planted = temp.path() / L"planted.log";
    testing_support::PlantedNames names;
    // Both names must exist before open, so that the log meets them when it picks its temporary
    // name. Writing through the hard link would change elsewhere.txt as well, since both names
    // lead to the same file.
    names.hardLink(testing_support::foreseeable_temporary(linked), temp.path() / L"elsewhere.txt");
    names.file(testing_support::foreseeable_temporary(planted));
    for (const fs::path& final : {linked, planted}) {
        ReportLog log;
        log.open(final);
        ASSERT_TRUE(log.isOpen());
        log.line("a line");
        EXPECT_EQ(log.exit(0), 0);
        EXPECT_EQ(testing_support::read_file(final), "a line\nexit=0\n");
    }
    // Checked after both logs have ended, so that it also covers what exit writes, renames and
    // removes.
    names.expectUnchanged();
}

// Two runs started in the same second name the same default log: neither
// replaces the other's, the later one takes the next numbered name. A log
// the user named replaces an older one.
TEST(ReportLog, ADefaultLogNeverReplacesAnotherRunsLog) {
    testing_support::TempFolder temp;
    const fs::path final = temp.path() / L"report_20260102_030405.log";
    ReportLog first;
    ReportLog second;
    for (ReportLog* log : {&first, &second}) {
        // Set before open on both logs. Neither final file exists while they are opened, so the
        // clash comes up when they end: first exits first and gets the plain name, and second then
        // finds it taken and moves on to _01.
        log->keepOtherLogs();
        log->open(final);
        ASSERT_TRUE(log->isOpen());
    }
    first.line("first run");
    second.line("second run");
    first.exit(0);
    second.exit(1);
    const fs::path numbered = temp.path() / L"report_20260102_030405_01.log";
    EXPECT_EQ(testing_support::read_file(final), "first run\nexit=0\n");
    EXPECT_EQ(testing_support::read_file(numbered), "second run\nexit=1\n");
    EXPECT_EQ(second.writtenPath(), numbered);

    // keepOtherLogs is not called here, so this log replaces the file of the first run, and its
    // exit line is all that remains.
    ReportLog named;
    named.open(final);
    named.exit(3);
    EXPECT_EQ(testing_support::read_file(final), "exit=3\n");
}

// A write the volume takes in part is written on; a volume that fills up
// cuts the log short, said once, and the run's lines still reach the console.
TEST(ReportLog, AWriteTakenInPartIsWrittenOnAndAFullVolumeIsSaidOnce) {
    // The whole log is 6 + 7 + 7 = 20 bytes. A room of 1000 holds it all; a room of 8 ends it
    // after "first\nse". substr stops at the end of the string, so the same check serves both
    // sizes.
    for (const size_t room : {size_t{1000}, size_t{8}}) {
        SCOPED_TRACE(room);
        testing_support::TempFolder temp;
        const fs::path final = temp.path() / L"run.log";
        testing_support::ShortVolume volume(room, 2);
        const testing_support::LogLines caught;
        {
            // The log writes through the volume's call instead of its usual one. The volume is
            // declared outside this block and so outlives the log that uses it.
            ReportLog log(volume.call());
            log.open(final);
            log.line("first");
            log.line("second");
            // A log cut short does not change the exit code of the run.
            EXPECT_EQ(log.exit(1), 1);
        }
        const std::string whole = "first\nsecond\nexit=1\n";
        EXPECT_EQ(testing_support::read_file(final), whole.substr(0, room));
        EXPECT_EQ(caught.count("could not be written whole ("), room < whole.size() ? 1 : 0);
        EXPECT_EQ(caught.count("exit=1"), 1);
    }
}

// A compared path goes into the log and onto the console: its control
// characters are shown as <XX> in both, and bytes that start no character
// become U+FFFD.
TEST(ReportLog, ControlCharactersOfALineAreShownInTheFileAndOnTheConsole) {
    testing_support::TempFolder temp;
    const fs::path final = temp.path() / L"run.log";
    const fs::path console = temp.path() / L"console.txt";
    // Share mode 0 keeps the file from being opened again while this handle is open, so it has to
    // be closed before the text can be read back.
    HANDLE output =
        CreateFileW(console.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    {
        // The inner block ends the redirect before the handle is closed, so nothing is written to
        // a closed handle.
        const testing_support::StdoutRedirect redirect(output);
        ReportLog log;
        log.open(final);
        // Left as it is, the line break inside the path would start a second line that looks like
        // one of the log's own, and the escape sequence would act on the console instead of being
        // shown.
        log.line("left =\"C:\\in\x1B[2J\nforged\t\xFF\"");
        EXPECT_EQ(log.exit(1), 1);
    }
    CloseHandle(output);
    // Just the line ends that the log adds itself remain as control characters: \n in the file,
    // \r\n on the console.
    EXPECT_EQ(testing_support::read_file(final), "left =\"C:\\in<1B>[2J<0A>forged<09>\xEF\xBF\xBD\"\nexit=1\n");
    EXPECT_EQ(testing_support::read_file(console),
              "left =\"C:\\in<1B>[2J<0A>forged<09>\xEF\xBF\xBD\"\r\nexit=1\r\n");
}

// There are 32 default names: 30 old logs, the crashed leftover and the running log's temporary
// file. Keeping thirty removes two, the leftover and old[0], so the running log takes up one of
// the thirty places.
TEST(ReportLog, PruningKeepsTheThirtyNewestDefaultLogsAndTheRunningOne) {
    testing_support::TempFolder temp;
    const fs::path& folder = temp.path();
    std::vector<fs::path> old;
    for (int i = 0; i < 30; ++i) {
        old.push_back(folder / ("report_20200101_0000" + fmt::format("{:02d}", i) + ".log"));
        testing_support::write_file(old.back(), "old");
    }
    // A crashed run's leftover, older than all of them.
    const fs::path crashed = folder / L"report_20191231_235959.log.77.tmp";
    testing_support::write_file(crashed, "crashed");
    // Near misses of the default name: a capital R, another extension, another name, no time
    // stamp. Two of them carry a stamp from 2000, so they would be the first to go if the match
    // were looser.
    const fs::path others[] = {folder / L"Report_20000101_000000.log", folder / L"report_20000101_000000.txt",
                               folder / L"notes.log", folder / L"report_"};
    for (const fs::path& other : others)
        testing_support::write_file(other, "keep");

    ReportLog running;
    running.open(folder / L"report_20261214_010203.log");
    ASSERT_TRUE(running.isOpen());
    // Called while the running log is open and still has its temporary name. It must be spared
    // here so that exit can give it the final name afterwards.
    ReportLog::pruneOldLogs(folder);

    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_FALSE(fs::exists(old[0]));
    for (size_t i = 1; i < old.size(); ++i)
        EXPECT_TRUE(fs::exists(old[i])) << i;
    for (const fs::path& other : others)
        EXPECT_TRUE(fs::exists(other)) << other.string();
    EXPECT_TRUE(fs::exists(running.temporaryPath()));
    running.exit(0);
    EXPECT_TRUE(fs::exists(folder / L"report_20261214_010203.log"));
}

// The run makes its log at the start, again once the checks let it, and at
// the exit: a log that cannot be made is said the first time only.
TEST(ReportLog, ALogThatCannotBeMadeIsSaidOnce) {
    testing_support::TempFolder temp;
    testing_support::write_file(temp.path() / L"a-file", "no folder");
    const testing_support::LogLines caught;
    ReportLog log;
    // The path leads through a plain file, so the folder for the log cannot be made. open reports
    // this through isOpen and a message.
    log.open(temp.path() / L"a-file" / L"report" / L"run.log");
    EXPECT_FALSE(log.isOpen());
    log.line("first");
    // Without an argument open tries the earlier path again. This second failure and the one at
    // the exit must stay silent, and exit still returns its code.
    log.open();
    EXPECT_EQ(log.exit(1), 1);
    EXPECT_EQ(caught.count("cannot be written"), 1);
    EXPECT_FALSE(fs::exists(temp.path() / L"a-file" / L"report"));
}

// A missing folder is simply nothing to prune. The call has to return normally, so that
// housekeeping cannot end a run.
TEST(ReportLog, AFolderThatCannotBeListedPrunesNothing) {
    testing_support::TempFolder temp;
    EXPECT_NO_THROW(ReportLog::pruneOldLogs(temp.path() / L"missing"));
}

}  // namespace
