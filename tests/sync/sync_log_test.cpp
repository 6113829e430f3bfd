/*
 * Drives a SyncLog against real files in a temporary folder and compares what ends up on disk, and
 * in some tests what reaches the console and the program log. A log is opened on a path, or named
 * first and opened later, then given single lines, a plan or a result. Its exit adds a line with
 * the exit code, returns that code and leaves the text under the final name. Tests that call no
 * exit close the log by leaving its scope, so they read the file after the inner block has ended.
 * Pruning works on a folder alone and needs no open log.
 */
#include "sync/sync_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/stdout_redirect.h"
#include "support/log_lines.h"
#include "support/short_volume.h"
#include "support/planted_names.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

namespace {

// Source and target share the name "f" plus the number, and the size is fixed at 2, so n such
// steps add exactly 2n bytes to a plan's total.
SyncAction copyNew(int i) {
    SyncAction a;
    a.kind = SyncActionKind::CopyNew;
    a.source = a.target = L"f" + std::to_wstring(i);
    a.bytes = 2;
    return a;
}

TEST(SyncLog, WrittenUnderATemporaryNameAndRenamedAtExit) {
    TempFolder folder;
    // Nothing here makes the folder "logs", so open has to create it before it can place the
    // temporary file there.
    const fs::path log = folder.path() / L"logs" / L"run.log";
    {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        // The temporary file lies in the log's own folder, so the last step is a rename within one
        // folder and needs no copy of the text.
        EXPECT_EQ(out.temporaryPath().parent_path(), log.parent_path());
        EXPECT_TRUE(out.temporaryPath().filename().native().starts_with(L"run.log."));
        EXPECT_EQ(out.temporaryPath().extension(), L".tmp");
        out.line("first");
        EXPECT_TRUE(fs::exists(out.temporaryPath()));
        // Until the exit nothing stands under the final name, so whoever looks for the log there
        // finds no half-written one.
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(out.exit(2), 2);
    }
    EXPECT_EQ(read_file(log), "first\nexit=2\n");
    // A single entry left in the folder shows that the temporary name was renamed away and not
    // merely copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(log.parent_path()), fs::directory_iterator()), 1);
}

// Names planted at the log's foreseeable temporary name, a second name of
// someone else's file and a file, stay as they were; the log is written whole.
TEST(SyncLog, NoNameThatWasThereIsWrittenThrough) {
    TempFolder folder;
    const fs::path linked = folder.path() / L"linked.log";
    const fs::path planted = folder.path() / L"planted.log";
    testing_support::PlantedNames names;
    // A hard link shares its contents with the other file, so writing through this name would
    // change elsewhere.txt although the log never names it.
    names.hardLink(testing_support::foreseeable_temporary(linked), folder.path() / L"elsewhere.txt");
    names.file(testing_support::foreseeable_temporary(planted));
    for (const fs::path& log : {linked, planted}) {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        out.line("a line");
        EXPECT_EQ(out.exit(1), 1);
        EXPECT_EQ(read_file(log), "a line\nexit=1\n");
    }
    // Checked after both logs have exited, so that a write or rename done at the exit would show
    // as well.
    names.expectUnchanged();
}

// Runs started in the same second name the same default log: none replaces
// another's; each later one takes the next numbered name, which sorts after
// it for pruning.
TEST(SyncLog, ADefaultLogNeverReplacesAnotherRunsLog) {
    TempFolder folder;
    const fs::path log = folder.path() / L"sync_20260102_030405.log";
    std::vector<std::unique_ptr<sync::SyncLog>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::make_unique<sync::SyncLog>());
        // Set before open on every run. The first test leaves it out, as a log on a path of its
        // own needs no numbered name.
        runs.back()->keepOtherLogs();
        ASSERT_TRUE(runs.back()->open(log));
        runs.back()->line("run " + std::to_string(i));
    }
    // All three logs stay open until here and exit in the order they were opened. Run i exits with
    // code i, so a text that landed in another run's file shows in both of its lines.
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i]->exit(static_cast<int>(i));
    EXPECT_EQ(read_file(log), "run 0\nexit=0\n");
    EXPECT_EQ(read_file(folder.path() / L"sync_20260102_030405_01.log"), "run 1\nexit=1\n");
    EXPECT_EQ(read_file(folder.path() / L"sync_20260102_030405_02.log"), "run 2\nexit=2\n");
    // The plain name must sort first: "." is 0x2E and "_" is 0x5F, so "..._030405.log" comes
    // before "..._030405_01.log" and order by name stays order by age.
    EXPECT_LT(log.native(), (folder.path() / L"sync_20260102_030405_01.log").native());
}

TEST(SyncLog, PlanCountsKindsAndCapsTheDetail) {
    TempFolder folder;
    std::vector<SyncAction> plan;
    // 10002 copies, one deletion and one skip make 10004 steps, four more than the 10000 the
    // detail holds.
    for (int i = 0; i < 10002; ++i)
        plan.push_back(copyNew(i));
    SyncAction del;
    del.kind = SyncActionKind::Delete;
    del.target = L"x";
    // Put at the front so that the detail has to start with the deletion: the steps are written in
    // plan order, not grouped by kind.
    plan.insert(plan.begin(), del);
    SyncAction skip;
    skip.kind = SyncActionKind::Skip;
    skip.note = sync_note::HashUnresolved;
    plan.push_back(skip);
    const fs::path log = folder.path() / L"plan.log";
    {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        // No exit is called, so the end of the block alone must finish the file and give it its
        // final name, or the read below finds nothing.
        out.writePlan(plan);
    }
    const std::string text = read_file(log);
    // The totals cover the whole plan and not just the steps shown: 10002 copies of 2 bytes give
    // 20004.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "plan: 0 mkdir, 0 rename, 10002 copy-new, 0 copy-changed, 1 delete, 1 skip (20004 bytes to copy)");
    EXPECT_NE(text.find("\n  delete  \"x\"\n  copynew \"f0\" (2 bytes)\n"), std::string::npos);
    // The deletion and f0 to f9998 fill the 10000 lines. Left over are f9999, f10000, f10001 and
    // the skip, hence "4 more".
    EXPECT_NE(text.find("\n  copynew \"f9998\" (2 bytes)\n  ... and 4 more actions (detail capped at 10000)\n"),
              std::string::npos);
    EXPECT_EQ(text.find("f9999"), std::string::npos);
}

TEST(SyncLog, ExecutedLinesWithNetworkNoteAndErrors) {
    TempFolder folder;
    sync::SyncResult result;
    result.dirsCreated = 1;
    result.filesCopied = 2;
    result.bytesCopied = 30;
    result.renamed = 3;
    result.deleted = 4;
    // The counts come from these fields and not from the lists: five skips are reported although
    // the list of skips below holds one. The number of errors has no field set here and follows
    // the list.
    result.skipped = 5;
    result.deletionsPermanentOnNetwork = true;
    // The e with an acute accent is one UTF-16 unit here and must come out as the two UTF-8 bytes
    // C3 A9.
    result.errors.push_back(sync::SyncError{4, L"\\\\srv\\s\\\u00e9.txt", 5, "Error (5): Access is denied."});
    result.skips.push_back(sync::SyncSkip{4, L"\\\\srv\\s\\link.txt", "link not followed"});
    result.notes.push_back(sync::SyncNote{3, L"\\\\srv\\s\\same.txt", "its contents are those compared"});
    result.alreadyGone = 1;
    result.gone.push_back(L"\\\\srv\\s\\taken.txt");
    const fs::path log = folder.path() / L"executed.log";
    {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        out.writeExecuted(result);
    }
    // The whole text is compared, so the order counts too: network note, totals, notes, entries
    // already gone, skips, and errors last. No exit line follows, as no exit was called.
    EXPECT_EQ(read_file(log),
              "note: right root is a network path - no recycle bin, deletions were permanent\n"
              "executed: 1 dirs created, 2 files copied (30 bytes), 3 renamed, 4 deleted, 5 skipped, 1 errors\n"
              "note: \"\\\\srv\\s\\same.txt\": its contents are those compared\n"
              "1 already gone: deleted before this run came to them (by another program or run), not counted as "
              "deleted\n"
              "already gone: \"\\\\srv\\s\\taken.txt\"\n"
              "skipped: \"\\\\srv\\s\\link.txt\": link not followed\n"
              "error: \"\\\\srv\\s\\\xC3\xA9.txt\": Error (5): Access is denied.\n");
}

// A name may hold any character but "\\" and "/": its control characters
// would split a step's line in the log, and colour or clear the terminal that
// shows the console. Each is shown as "<XX>", in the file and on the console
// alike, in the plan's lines and in single ones.
TEST(SyncLog, ControlCharactersOfNamesAreShownInTheFileAndOnTheConsole) {
    TempFolder folder;
    const fs::path log = folder.path() / L"names.log";
    const fs::path console = folder.path() / L"console.txt";
    std::vector<SyncAction> plan(2);
    plan[0].kind = SyncActionKind::CopyNew;
    // ESC followed by "[31m" turns a terminal's text red, and the line feed would make one step
    // look like two.
    plan[0].source = plan[0].target = L"red\x1B[31mname\nnext.txt";
    plan[0].bytes = 2;
    plan[1].kind = SyncActionKind::Delete;
    // U+009B alone starts a terminal command as ESC "[" does, so with "2J" it would clear the
    // screen. A filter that stops at the codes below 0x20 would let it and 0x7F through.
    plan[1].target = L"tab\there\x01\x7F\u009B2J";
    sync::SyncResult result;
    result.errors.push_back(sync::SyncError{4, L"bell\x07.txt", 5, "Error (5): Access is denied."});
    HANDLE output =
        CreateFileW(console.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    {
        // Declared before the log, so destroyed after it: whatever the log prints while closing
        // still goes to the file.
        const testing_support::StdoutRedirect redirect(output);
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        out.writePlan(plan);
        out.writeExecuted(result);
    }
    // The file was opened with share mode 0, so it cannot be opened for reading until this handle
    // is closed.
    CloseHandle(output);
    const std::string steps =
        "  copynew \"red<1B>[31mname<0A>next.txt\" (2 bytes)\n"
        "  delete  \"tab<09>here<01><7F><9B>2J\"\n";
    const std::string error = "error: \"bell<07>.txt\": Error (5): Access is denied.\n";
    const std::string text = read_file(log);
    EXPECT_NE(text.find(steps), std::string::npos) << text;
    EXPECT_NE(text.find(error), std::string::npos) << text;
    // The console text ends its lines with CR LF where the log file has LF alone, so the expected
    // steps are converted before the search.
    std::string consoleSteps = steps;
    // Steps two characters on, past the CR LF just put in. A smaller step would find the same line
    // feed again and never end.
    for (size_t at = 0; (at = consoleSteps.find('\n', at)) != std::string::npos; at += 2)
        consoleSteps.replace(at, 1, "\r\n");
    const std::string shown = read_file(console);
    EXPECT_NE(shown.find(consoleSteps), std::string::npos) << shown;
    EXPECT_NE(shown.find("error: \"bell<07>.txt\": Error (5): Access is denied.\r\n"), std::string::npos) << shown;
}

TEST(SyncLog, PruningKeepsTheThirtyNewestOfItsOwnNames) {
    TempFolder folder;
    for (int i = 0; i < 40; ++i) {
        wchar_t name[64];
        // Numbers 0, 7, 14, 21, 28 and 35 get the name of a temporary file left behind. These take
        // places among the thirty like finished logs.
        swprintf(name, 64, L"sync_20240101_0000%02d.%ls", i, i % 7 == 0 ? L"log.9.tmp" : L"log");
        write_file(folder.path() / name, "x");
    }
    // All three sort before every "sync_2024" name, so they would be the first to go if the
    // pruning took them for its own. They differ in the capital letter, the extension and the
    // prefix.
    for (const wchar_t* other : {L"Sync_19000101_000000.log", L"sync_19000101_000000.txt", L"report_1.log"})
        write_file(folder.path() / other, "x");
    sync::SyncLog::pruneOldLogs(folder.path());
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().wstring());
    // The order of a directory listing is not specified. The sort goes by character code, which
    // puts "S" before "r" and "r" before "s".
    std::sort(names.begin(), names.end());
    // Thirty logs and the three foreign files. The logs numbered 00 to 09 are gone, so the oldest
    // one left is 10.
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(names[0], L"Sync_19000101_000000.log");
    EXPECT_EQ(names[1], L"report_1.log");
    EXPECT_EQ(names[2], L"sync_19000101_000000.txt");
    EXPECT_EQ(names[3], L"sync_20240101_000010.log");
    EXPECT_EQ(names.back(), L"sync_20240101_000039.log");
}

// A log the user names is made after the checks and, failing that, tried
// again at the exit: one that cannot be made is said the first time only.
TEST(SyncLog, ALogThatCannotBeMadeIsSaidOnce) {
    TempFolder folder;
    // A file stands where the log's path needs a folder, so neither "sub" nor the log can be
    // created at any attempt.
    write_file(folder.path() / L"a-file", "no folder");
    const testing_support::LogLines caught;
    sync::SyncLog out;
    out.name(folder.path() / L"a-file" / L"sub" / L"run.log");
    out.line("first");
    EXPECT_FALSE(out.open());
    out.lines({"second", "third"});
    EXPECT_FALSE(out.open());
    EXPECT_EQ(out.exit(1), 1);
    // Two failed opens and the exit give one message between them.
    EXPECT_EQ(caught.count("cannot be written"), 1);
    EXPECT_FALSE(fs::exists(folder.path() / L"a-file" / L"sub"));
}

// A volume that takes a part of each write gets the rest written on; one
// that fills up cuts the log short, which is said once, on the console and
// in the program log, and the lines after it still reach the console.
TEST(SyncLog, AWriteTakenInPartIsWrittenOnAndAFullVolumeIsSaidOnce) {
    // 33 bytes in all. The first case has room for them and the second takes 10, which end inside
    // the second line, after "first" and "seco".
    const std::string whole = "first\nsecond\nthird\nfourth\nexit=2\n";
    struct Case {
        const char* what;
        // The bytes the volume takes in all, while perWrite is the most it takes in one call.
        size_t room;
        size_t perWrite;
    };
    const Case cases[] = {{"three bytes a write", 1000, 3}, {"full after ten bytes", 10, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path log = folder.path() / L"run.log";
        const fs::path console = folder.path() / L"console.txt";
        testing_support::ShortVolume volume(c.room, c.perWrite);
        const testing_support::LogLines caught;
        {
            // The block destroys in reverse order: the log closes first, then standard output is
            // restored, then this handle is closed. The log's last words therefore still have
            // somewhere to go.
            FileHandle shown(CreateFileW(console.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            const testing_support::StdoutRedirect redirect(shown.get());
            sync::SyncLog out(volume.call());
            out.name(log);
            // Written before the log is open, yet expected as the first line of the file: lines
            // are kept until open succeeds.
            out.line("first");
            ASSERT_TRUE(out.open());
            out.lines({"second", "third"});
            out.line("fourth");
            // The exit code is passed through even where the volume is full, so a damaged log does
            // not change the outcome of the run.
            EXPECT_EQ(out.exit(2), 2);
        }
        const std::string said = "could not be written whole (";
        if (c.room >= whole.size()) {
            EXPECT_EQ(read_file(log), whole);
            EXPECT_EQ(caught.count(said), 0);
            continue;
        }
        // The part that fitted is kept and still gets the final name.
        EXPECT_EQ(read_file(log), whole.substr(0, c.room));
        EXPECT_EQ(caught.count("the log \"" + log.string() + "\" " + said), 1);
        const std::string shownText = read_file(console);
        EXPECT_NE(shownText.find(said), std::string::npos) << shownText;
        // First and last occurrence at one place means a single message. The check before it is
        // needed, since a text not found at all would compare equal too.
        EXPECT_EQ(shownText.find(said), shownText.rfind(said)) << "said once: " << shownText;
        EXPECT_NE(shownText.find("fourth\r\nexit=2\r\n"), std::string::npos) << shownText;
    }
}

TEST(SyncLog, PruningAnUnreadableFolderThrows) {
    TempFolder folder;
    // The folder is missing rather than empty: the pruning throws instead of treating it as one
    // with nothing to prune, so a caller has to be ready for the exception.
    EXPECT_THROW(sync::SyncLog::pruneOldLogs(folder.path() / L"missing"), fs::filesystem_error);
}

}  // namespace
