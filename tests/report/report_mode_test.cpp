// The /report mode as the built program runs it: a report that cannot
// replace its target, and a target that names a compared file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bgd/raw_database.h"
#include "bgd/wine_network_drive.h"
#include "report/report_main.h"
#include "support/child_process.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PeImage;
using testing_support::read_file;
using testing_support::write_file;

// Long enough for a loaded machine; a run that hangs still fails.
constexpr DWORD kRunMilliseconds = 120000;

struct RunResult {
    DWORD exitCode = 0;
    std::string output;
};

// The program started in `folder`, which holds its settings file, with the
// hash cache off unless asked for.
RunResult run_report(const fs::path& folder, const std::wstring& arguments, bool hashCache = false) {
    // The settings are written anew before each start, so a run does not depend on what an earlier
    // one left in the file.
    write_file(folder / L"corvanta.ini", hashCache ? "[NORVO]\r\nHashCache=1\r\n" : "[NORVO]\r\nHashCache=0\r\n");
    testing_support::ChildProcess program(L"\"" + std::wstring(CORVANTA_EXE) + L"\" /report " + arguments, folder,
                                          true);
    EXPECT_TRUE(program.started());
    RunResult run;
    // The output is read to its end before the wait. A child that fills a pipe nobody empties
    // stops there, and waiting first could then last until the time limit.
    run.output = program.readOutput();
    run.exitCode = program.waitForExit(kRunMilliseconds);
    return run;
}

// The quotes keep a path with spaces together as one argument on the command line.
std::wstring in_quotes(const fs::path& path) {
    return L"\"" + path.native() + L"\"";
}

// Every name below the folder with the bytes of its files.
std::string tree_of(const fs::path& folder) {
    // A folder adds its relative name and a slash, a file its name, '=' and its bytes. Two results
    // for the same folder therefore differ when a name comes, goes or changes its contents.
    std::string tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        tree += str::path_to_utf8(fs::relative(entry.path(), folder).generic_wstring());
        tree += entry.is_directory() ? "/\n" : "=" + read_file(entry.path()) + "\n";
    }
    return tree;
}

// Looks at the folder itself and not below it, which is enough because temporary files lie beside
// their target.
bool has_temporary_file(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == L".tmp")
            return true;
    return false;
}

TEST(ReportMode, ATargetHeldOpenIsNotReplacedAndTheRunSaysSo) {
    testing_support::TempFolder temp;
    const fs::path left = temp.path() / L"left";
    const fs::path right = temp.path() / L"right";
    fs::create_directories(left);
    fs::create_directories(right);
    write_file(left / L"a.txt", "one");
    write_file(right / L"a.txt", "two!");
    const fs::path out = temp.path() / L"out";
    fs::create_directories(out);
    const fs::path target = out / L"report.html";
    write_file(target, "old report");

    // Declared outside the block, so that the handle can be closed before the result and the
    // target are checked.
    RunResult run;
    {
        // Reading and writing are shared but deleting is not, and replacing a file needs the right
        // to delete it. The test can still read the target, while the program cannot put another
        // in its place.
        const FileHandle held(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        run = run_report(temp.path(), in_quotes(left) + L" " + in_quotes(right) + L" --out " + in_quotes(target) +
                                          L" --log " + in_quotes(temp.path() / L"run.log"));
    }
    EXPECT_EQ(run.exitCode, DWORD{report::kExitNotWritten}) << run.output;
    // The program ends its output lines with CR LF, whereas the log searched below ends its lines
    // with LF alone.
    const std::string error = "error: cannot replace \"" + str::path_to_utf8(target) + "\"\r\n";
    EXPECT_NE(run.output.find(error), std::string::npos) << run.output;
    EXPECT_EQ(read_file(target), "old report");
    EXPECT_FALSE(has_temporary_file(out));
    // The log is written although the report was not, and it records the same exit code that the
    // process returned.
    EXPECT_NE(read_file(temp.path() / L"run.log").find("exit=2\n"), std::string::npos);
}

// A NUL, which the window shows as '?', is no '?' to the comparison: the
// pair differs, and the text report writes the NUL as every control
// character, "<00>".
TEST(ReportMode, ANulAgainstAQuestionMarkIsAChangedLineWrittenVisibly) {
    testing_support::TempFolder temp;
    // The length is given because a plain literal would end at the NUL: 3 bytes of byte order
    // mark, then a, NUL, b and the line feed make 7. The mark settles the encoding as UTF-8, so
    // the NUL is not left to a guess about binary data or UTF-16.
    write_file(temp.path() / L"zero.txt", std::string("\xEF\xBB\xBF" "a\0b\n", 7));
    write_file(temp.path() / L"mark.txt", "\xEF\xBB\xBF" "a?b\n");
    const RunResult run = run_report(temp.path(), L"zero.txt mark.txt --format text --out r.txt");
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find("1 lines: 1 changed, 0 only left, 0 only right, 0 identical"), std::string::npos)
        << run.output;
    const std::string report = read_file(temp.path() / L"r.txt");
    // A changed line is written as two rows with the same pair of line numbers, '<' for the left
    // text and '>' for the right.
    EXPECT_NE(report.find("     1      1 < a<00>b\n     1      1 > a?b\n"), std::string::npos) << report;
}

// An ANSI file is compared as the text the system code page shows, so the
// same text in UTF-16 or UTF-8 is identical (exit 0), with the case and blank
// options too, and another character is a difference (exit 1).
TEST(ReportMode, AnAnsiFileEqualsTheSameTextInAnyEncoding) {
    // In code page 1252 the byte 0x80 is the euro sign and 0xE9 is e with an acute accent. Under
    // another code page these bytes may mean other characters, and the expected results would no
    // longer follow.
    if (GetACP() != 1252)
        GTEST_SKIP() << "the ANSI fixtures are written for the code page 1252";
    testing_support::TempFolder temp;
    write_file(temp.path() / L"ansi.txt", "\x80 caf\xE9\n");
    // Little-endian UTF-16 with its mark: 2 bytes for the mark and 2 for each of the 8 characters,
    // CR and LF included, make 18. The line ends in CR LF here and in LF in ansi.txt, and the pair
    // still counts as identical.
    write_file(temp.path() / L"utf16.txt", std::string("\xFF\xFE\xAC\x20 \0c\0a\0f\0\xE9\0\r\0\n\0", 18));
    // Differs from ansi.txt in a second space and in capitals, the accented one included, so it is
    // equal just with both -c and -s. Folding the case of ASCII letters alone would not be enough.
    write_file(temp.path() / L"spaced.txt", "\xEF\xBB\xBF\xE2\x82\xAC  CAF\xC3\xA9\n");
    // One byte away from ansi.txt, 0xE8 for 0xE9, which is another letter in the same code page
    // and must be reported.
    write_file(temp.path() / L"other.txt", "\x80 caf\xE8\n");
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
    } cases[] = {
        {L"ansi.txt utf16.txt", 0},
        {L"ansi.txt spaced.txt -c -s", 0},
        {L"ansi.txt other.txt", report::kExitDifferences},
    };
    for (const auto& c : cases) {
        const RunResult run = run_report(temp.path(), std::wstring(c.arguments) + L" --format text --out r.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << str::to_utf8(c.arguments) << "\n" << run.output;
    }
}

TEST(ReportMode, AReportOrLogThatWouldReplaceAComparedFileIsRefusedAndNothingIsWritten) {
    testing_support::TempFolder temp;
    const fs::path oldFile = temp.path() / L"old.txt";
    const fs::path newFile = temp.path() / L"new.txt";
    const std::string newBytes = "line 1\r\nline 2\r\n";
    write_file(oldFile, "line 1\r\n");
    write_file(newFile, newBytes);
    // The same file is named in several ways: other case, a full path, a "." in the middle, and
    // --log= with an equals sign. Comparing the arguments as typed would miss most of them, so the
    // check has to work on the file that a name leads to.
    const struct {
        std::wstring options;
        const char* reason;
    } cases[] = {
        {L"--out new.txt", "--out names a compared file"},
        {L"--out NEW.TXT", "--out names a compared file"},
        {L"--out " + in_quotes(newFile), "--out names a compared file"},
        {L"--out " + in_quotes(temp.path() / L"." / L"old.txt"), "--out names a compared file"},
        {L"--out r.html --log new.txt", "--log names a compared file"},
        {L"--out r.html --log=OLD.txt", "--log names a compared file"},
        {L"--out r.txt --log r.txt", "--out and --log name the same file"},
        // Neither made yet: only their spellings tell they are one.
        {L"--out r.txt --log " + in_quotes(L"\\\\?\\" + (temp.path() / L"R.TXT").native()),
         "--out and --log name the same file"},
        {L"--out " + in_quotes(L"\\??\\" + (temp.path() / L"r.txt").native()) + L" --log r.txt",
         "--out and --log name the same file"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_report(temp.path(), L"old.txt new.txt " + c.options);
        EXPECT_EQ(run.exitCode, DWORD{report::kExitBadArguments}) << run.output;
        // The reason must be followed directly by the usage line, so a longer or different message
        // does not pass.
        EXPECT_NE(run.output.find("invalid arguments: " + std::string(c.reason) + "\r\nusage: Corvanta /report "),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("report written"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(newFile), newBytes);
        EXPECT_EQ(read_file(oldFile), "line 1\r\n");
        // Even the harmless one of the two names must not be made: when --log is refused, the
        // report named by --out is not written either.
        EXPECT_FALSE(fs::exists(temp.path() / L"r.html"));
        EXPECT_FALSE(fs::exists(temp.path() / L"r.txt"));
        EXPECT_FALSE(has_temporary_file(temp.path()));
    }
}

// A report or log inside a compared folder would be compared itself (and
// stay in the tree), or replace a compared file there; a drive letter onto a
// folder of the tree is no way round that.
TEST(ReportMode, AReportOrLogInsideAComparedFolderIsRefusedAndNothingIsWritten) {
    testing_support::TempFolder temp;
    const fs::path left = temp.path() / L"left";
    const fs::path right = temp.path() / L"right";
    // Both sides are filled alike, so the refusals do not hang on a difference between them.
    for (const fs::path& side : {left, right}) {
        fs::create_directories(side / L"sub");
        write_file(side / L"a.txt", "same");
        write_file(side / L"sub" / L"b.txt", "same too");
    }
    // The letter leads to left\sub, so a file at its root lies inside the compared tree though its
    // path shares no beginning with it. The object stays in scope until the last run is over.
    const testing_support::WineNetworkDrive drive(left / L"sub");
    struct Case {
        std::wstring options;
        std::string reason;  // the whole refusal up to the closing quote
    };
    // The message names the folder as it was typed on the command line, hence the bare "left" and
    // not a full path.
    const std::string leftText = "lies inside a compared folder: \"left\"";
    const std::string rightText = "lies inside a compared folder: \"right\"";
    // Files that exist, new files and files in folders not made yet are all refused, for --out as
    // well as --log. A check that needs the target or its parent to exist would let the "not made"
    // cases through.
    std::vector<Case> cases = {
        {L"--out r.txt --log left\\run.log", "--log " + leftText},
        {L"--out r.txt --log " + in_quotes(right / L"sub" / L"not made" / L"run.log"), "--log " + rightText},
        {L"--out r.txt --log " + in_quotes(left / L"a.txt"), "--log " + leftText},
        {L"--out left\\a.txt", "--out " + leftText},
        {L"--out " + in_quotes(left / L"a.txt") + L" --log run.log", "--out " + leftText},
        {L"--out " + in_quotes(right / L"sub" / L"new.html"), "--out " + rightText},
        {L"--out " + in_quotes(right / L"not made" / L"r.txt"), "--out " + rightText},
    };
    // The drive cannot be made on every system, so its cases join the list just when it is there.
    // Their expected text stops after the opening quote, which leaves open how the folder is
    // spelled.
    if (drive.made()) {
        cases.push_back({L"--out r.txt --log " + drive.root() + L"run.log", "--log lies inside a compared folder: \""});
        cases.push_back({L"--out " + drive.root() + L"b.txt", "--out lies inside a compared folder: \""});
    }
    // Taken once for all the cases, because a refused run must leave both trees exactly as they
    // were. A change by one case would show in the later ones too.
    const std::string before = tree_of(left) + tree_of(right);
    for (const Case& c : cases) {
        const RunResult run = run_report(temp.path(), L"left right " + c.options);
        EXPECT_EQ(run.exitCode, DWORD{report::kExitBadArguments}) << run.output;
        EXPECT_NE(run.output.find("invalid arguments: " + c.reason), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\r\nusage: "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("report written"), std::string::npos) << run.output;
        EXPECT_EQ(tree_of(left) + tree_of(right), before) << str::to_utf8(c.options);
        EXPECT_FALSE(fs::exists(temp.path() / L"r.txt"));
        EXPECT_FALSE(has_temporary_file(temp.path()));
    }
}

// A hash cache damaged in ways SQLite does not call damage, or another
// program's database in its place: /report --content still decides by what
// the files hold, the damaged cache is made anew, and the other program's
// file is left as it was, named in the log.
TEST(ReportMode, ADamagedHashCacheIsMadeAnewAndAnotherProgramsDatabaseIsLeftAsItWas) {
    testing_support::TempFolder temp;
    const fs::path left = temp.path() / L"left";
    const fs::path right = temp.path() / L"right";
    fs::create_directories(left);
    fs::create_directories(right);
    // Pairs of one size and time whose bytes differ: only the contents tell.
    const fs::file_time_type time = fs::last_write_time(temp.path());
    for (const wchar_t* name : {L"a.bin", L"b.bin", L"c.bin"}) {
        write_file(left / name, "left bytes");
        write_file(right / name, "right byte");
        // The times are set after the writes, since writing a file gives it a new time.
        fs::last_write_time(left / name, time);
        fs::last_write_time(right / name, time);
    }
    const fs::path cache = temp.path() / L"hashcache.db";
    const std::wstring arguments = in_quotes(left) + L" " + in_quotes(right) + L" --content --format text --out " +
                                   in_quotes(temp.path() / L"r.txt");
    const std::string differ = "3 items: 3 different, 0 only left, 0 only right, 0 identical";
    // This run makes the cache and fills it with the hashes of six files, three on each side. The
    // cases below start from that state.
    const RunResult first = run_report(temp.path(), arguments, true);
    ASSERT_EQ(first.exitCode, 1u) << first.output;
    ASSERT_NE(first.output.find(differ), std::string::npos) << first.output;
    // SQLite may keep recent changes in a separate -wal file. With none left, the database file
    // alone holds the whole cache, and its bytes can serve as a complete copy.
    ASSERT_FALSE(fs::exists(fs::path(cache.native() + L"-wal")));
    const std::string filled = read_file(cache);

    // Gives back a function that restores the filled cache and then damages it, so that no case
    // builds on the damage of the one before. The SQL is captured by value, as the parameter is
    // gone when the function runs.
    const auto spoilt = [&](const std::string& sql) {
        return [&, sql] {
            write_file(cache, filled);
            testing_support::RawDatabase raw(cache);
            // A fatal failure leaves just this inner function; the test goes on with its case.
            ASSERT_TRUE(raw.exec(sql)) << raw.lastError();
        };
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        bool foreign;
    };
    const Case cases[] = {
        {"hashes stored as text", spoilt("UPDATE hashes SET hash='x'"), false},
        {"schema format number out of range",
         [&] {
             // The header's big-endian number at byte 44; SQLite reads 1 to 4.
             std::string bytes = filled;
             // The change is made to a copy, which keeps the filled bytes intact for the cases
             // that follow.
             bytes.replace(44, 4, std::string("\0\0\0\x09", 4));
             write_file(cache, bytes);
         },
         false},
        {"table of hashes of another shape",
         spoilt("DROP TABLE hashes; CREATE TABLE hashes(path TEXT PRIMARY KEY, seen INTEGER);"), false},
        {"another program's database",
         spoilt("DROP TABLE hashes; PRAGMA application_id=305419896; CREATE TABLE notes(text TEXT);"
                "INSERT INTO notes VALUES('keep me'); VACUUM;"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        // Read after the damage and before the run, so the comparison below is with the other
        // program's database and not with the filled cache.
        const std::string before = read_file(cache);
        const RunResult run = run_report(temp.path(), arguments, true);
        EXPECT_EQ(run.exitCode, 1u) << run.output;
        EXPECT_NE(run.output.find(differ), std::string::npos) << run.output;
        if (c.foreign) {
            EXPECT_EQ(read_file(cache), before);
            EXPECT_NE(run.output.find("note: the hash cache could not be opened: \""), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("hashcache.db\" is another program's database (application id 305419896), and "
                                      "is left as it is - every file's contents were read"),
                      std::string::npos)
                << run.output;
            // The checks after this point open the database and expect the program's own table,
            // which a foreign file does not have.
            continue;
        }
        EXPECT_EQ(run.output.find("could not be opened"), std::string::npos) << run.output;
        testing_support::RawDatabase made(cache);
        EXPECT_EQ(made.text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(made.integer("PRAGMA application_id"), 1129728067);
        // Three names on two sides give six rows. The same count with and without the type
        // condition means that no hash is stored as text, so nothing of the first case's damage is
        // left.
        EXPECT_EQ(made.integer("SELECT COUNT(*) FROM hashes WHERE typeof(hash)='integer'"), 6);
        EXPECT_EQ(made.integer("SELECT COUNT(*) FROM hashes"), 6);
    }
}

// Crafted version resources, one pair a run: the program neither crashes
// nor shows a version the files do not hold. Each side shows what its
// resource holds within its bounds, or its content hash alone.
TEST(ReportMode, CraftedVersionResourcesShowOnlyWhatTheFilesHold) {
    testing_support::TempFolder temp;
    // Starts from a well-formed image, applies one change, writes the file and returns its name.
    // The calls can thus stand in the table below, and the files exist before the first run.
    const auto crafted = [&temp](const wchar_t* name, const std::function<void(PeImage&)>& craft) {
        PeImage image = testing_support::pe_image_with_version_resource(
            testing_support::sample_version_resource(u"Tallowen", u"Corvanta"));
        craft(image);
        write_file(temp.path() / name, image.bytes);
        return std::wstring(name);
    };
    // The member pointer picks which recorded offset of the image to use, and the value is written
    // there as 32 bits. Both are captured by value because the returned function outlives this
    // call.
    const auto field = [](size_t PeImage::*at, uint32_t value) {
        return [at, value](PeImage& image) { testing_support::put_le32(image.bytes, image.*at, value); };
    };
    const auto longString = [](PeImage& image) {
        // In a version resource the key follows three 16-bit numbers: the length, the value's
        // length and the type. Four bytes before the key is thus the value's length, which now
        // claims 65535 characters. The product name must still come out as "Corvanta", cut at the
        // bounds of its own entry.
        testing_support::put_le16(image.bytes, testing_support::offset_of_key(image.bytes, u"ProductName") - 4, 0xFFFF);
    };
    // In the first pair the left resource points far outside the file and shows no version, while
    // the right one is still readable. In the second pair both sizes reach far past the end of the
    // file, so neither side may show a version.
    const struct {
        std::wstring left;
        std::wstring right;
        std::vector<std::string> versionLines;  // the right side's
    } cases[] = {
        {crafted(L"outside.dll", field(&PeImage::dataEntryRvaAt, 0x7FFFF000)),
         crafted(L"long-string.dll", longString),
         {"Company: Tallowen", "Product: Corvanta", "File Version: 1.2.3.4", "Product Version: 5.6.7.8"}},
        {crafted(L"huge.dll", field(&PeImage::dataEntrySizeAt, 0x10000000)),
         crafted(L"all-ones.dll", field(&PeImage::dataEntrySizeAt, 0xFFFFFFFF)),
         {}},
    };
    for (const auto& c : cases) {
        const RunResult run =
            run_report(temp.path(), c.left + L" " + c.right + L" --out r.txt --format text --include-equal");
        // A crash would end the process with some other code, so this also shows that the run came
        // to its regular end.
        EXPECT_EQ(run.exitCode, DWORD{report::kExitDifferences}) << run.output;
        const std::string text = read_file(temp.path() / L"r.txt");
        for (const std::string& line : c.versionLines)
            EXPECT_NE(text.find(" + " + line + "\n"), std::string::npos) << line << "\n" << text;
        size_t versions = 0;
        // "File Version: " and "Product Version: " both contain the searched text, so one readable
        // side gives 2. A higher count would mean that the left side showed a version too.
        for (size_t at = text.find("Version: "); at != std::string::npos; at = text.find("Version: ", at + 1))
            ++versions;
        EXPECT_EQ(versions, c.versionLines.empty() ? 0u : 2u) << text;
        EXPECT_NE(text.find("Content Hash: "), std::string::npos) << text;
    }
}

}  // namespace
