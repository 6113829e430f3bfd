#include "sync/sync_log.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

namespace {

SyncAction copyNew(int i) {
    SyncAction a;
    a.kind = SyncActionKind::CopyNew;
    a.source = a.target = L"f" + std::to_wstring(i);
    a.bytes = 2;
    return a;
}

TEST(SyncLog, WrittenUnderATemporaryNameAndRenamedAtExit) {
    TempFolder folder;
    const fs::path log = folder.path() / L"logs" / L"run.log";
    {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        EXPECT_EQ(out.temporaryPath(), fs::path(log.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                                                L".tmp"));
        out.line("first");
        EXPECT_TRUE(fs::exists(out.temporaryPath()));
        EXPECT_FALSE(fs::exists(log));
        EXPECT_EQ(out.exit(2), 2);
    }
    EXPECT_EQ(read_file(log), "first\nexit=2\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(log.parent_path()), fs::directory_iterator()), 1);
}

TEST(SyncLog, PlanCountsKindsAndCapsTheDetail) {
    TempFolder folder;
    std::vector<SyncAction> plan;
    for (int i = 0; i < 10002; ++i)
        plan.push_back(copyNew(i));
    SyncAction del;
    del.kind = SyncActionKind::Delete;
    del.target = L"x";
    plan.insert(plan.begin(), del);
    SyncAction skip;
    skip.kind = SyncActionKind::Skip;
    skip.note = sync_note::HashUnresolved;
    plan.push_back(skip);
    const fs::path log = folder.path() / L"plan.log";
    {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        out.writePlan(plan);
    }
    const std::string text = read_file(log);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "plan: 0 mkdir, 0 rename, 10002 copy-new, 0 copy-changed, 1 delete, 1 skip (20004 bytes to copy)");
    EXPECT_NE(text.find("\n  delete  \"x\"\n  copynew \"f0\" (2 bytes)\n"), std::string::npos);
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
    result.skipped = 5;
    result.deletionsPermanentOnNetwork = true;
    result.errors.push_back(sync::SyncError{4, L"\\\\srv\\s\\\u00e9.txt", 5, "Error (5): Access is denied."});
    result.skips.push_back(sync::SyncSkip{4, L"\\\\srv\\s\\link.txt", "link not followed"});
    const fs::path log = folder.path() / L"executed.log";
    {
        sync::SyncLog out;
        ASSERT_TRUE(out.open(log));
        out.writeExecuted(result);
    }
    EXPECT_EQ(read_file(log),
              "note: right root is a network path - no recycle bin, deletions were permanent\n"
              "executed: 1 dirs created, 2 files copied (30 bytes), 3 renamed, 4 deleted, 5 skipped, 1 errors\n"
              "skipped: \"\\\\srv\\s\\link.txt\": link not followed\n"
              "error: \"\\\\srv\\s\\\xC3\xA9.txt\": Error (5): Access is denied.\n");
}

TEST(SyncLog, PruningKeepsTheThirtyNewestOfItsOwnNames) {
    TempFolder folder;
    for (int i = 0; i < 40; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"sync_20240101_0000%02d.%ls", i, i % 7 == 0 ? L"log.9.tmp" : L"log");
        write_file(folder.path() / name, "x");
    }
    for (const wchar_t* other : {L"Sync_19000101_000000.log", L"sync_19000101_000000.txt", L"report_1.log"})
        write_file(folder.path() / other, "x");
    sync::SyncLog::pruneOldLogs(folder.path());
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(names[0], L"Sync_19000101_000000.log");
    EXPECT_EQ(names[1], L"report_1.log");
    EXPECT_EQ(names[2], L"sync_19000101_000000.txt");
    EXPECT_EQ(names[3], L"sync_20240101_000010.log");
    EXPECT_EQ(names.back(), L"sync_20240101_000039.log");
}

TEST(SyncLog, PruningAnUnreadableFolderThrows) {
    TempFolder folder;
    EXPECT_THROW(sync::SyncLog::pruneOldLogs(folder.path() / L"missing"), fs::filesystem_error);
}

}  // namespace
