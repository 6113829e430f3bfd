// The executor acts only on what the comparison saw: a rename on the file
// and the contents compared, nothing through a link to a file elsewhere, a
// copy from a source and over a target as they were, and every rename
// confirmed where it landed. What is refused is said, and left as it was.
#include "sync/sync_executor.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file/folder_find.h"
#include "file/handle_changes.h"
#include "support/host_shell.h"
#include "support/temp_folder.h"
#include "support/wine.h"
#include "sync/executor_test_support.h"
#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/xxh3.h"

namespace {

using namespace executor_testing;
using sync::SyncResult;
using testing_support::host_quoted;
using testing_support::run_host_shell;

constexpr const char* kChanged = "changed since the comparison - left unchanged";
constexpr const char* kLinkNotFollowed = "link not followed";
constexpr uint64_t kSecond = 10'000'000;

// A rename whose file the comparison found to hold `bytes`, as the source does.
SyncAction confirmedRename(std::wstring from, std::wstring to, const fs::path& present, const std::string& bytes) {
    SyncAction a = expecting(step(SyncActionKind::Rename, std::move(from), std::move(to)), present);
    a.hashExpected = true;
    a.expectedHash = xxh3::hash64(bytes.data(), bytes.size());
    return a;
}

// A copy whose source the comparison saw as it is now.
SyncAction fromSource(SyncAction a, const fs::path& source) {
    a.bytes = fs::file_size(source);
    a.sourceWriteTime = writeTimeOf(source);
    return a;
}

void setWriteTime(const fs::path& path, uint64_t writeTime) {
    const FileHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    FILE_BASIC_INFO basic{};
    basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(writeTime);
    ASSERT_TRUE(file && SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic)) << path;
}

// Another program's edit that keeps the size and puts the write time back.
void editBehind(const fs::path& path, const std::string& sameSize) {
    const uint64_t time = writeTimeOf(path);
    ASSERT_EQ(fs::file_size(path), sameSize.size());
    write_file(path, sameSize);
    setWriteTime(path, time);
}

std::string messages(const SyncResult& result) {
    std::string text;
    for (const sync::SyncError& error : result.errors)
        text += str::to_utf8(error.path) + ": " + error.message + "\n";
    return text;
}

// Whether the host sees `path` as a symbolic link.
bool hostLink(const fs::path& path) {
    TempFolder marks;
    const fs::path mark = marks.path() / L"is-link";
    run_host_shell("if test -L " + host_quoted(path) + "; then touch " + host_quoted(mark) + "; fi");
    return fs::exists(mark);
}

// The host links a test made, removed by the host when it ends: Wine
// deletes the file a link leads to, and cannot delete the link then left.
class HostLinks {
public:
    HostLinks() = default;
    HostLinks(const HostLinks&) = delete;
    HostLinks& operator=(const HostLinks&) = delete;
    ~HostLinks() {
        for (const fs::path& link : made_)
            run_host_shell("rm -f " + host_quoted(link));
    }

    bool make(const fs::path& target, const fs::path& link) {
        made_.push_back(link);
        return run_host_shell("ln -s " + host_quoted(target) + " " + host_quoted(link));
    }

private:
    std::vector<fs::path> made_;
};

// A rename vouched for by the contents: the file is renamed only while it is
// the one compared (size and write time) and holds the source's contents,
// read through the handle it is renamed by, which no one may write through
// meanwhile. The hash just read becomes the cache row of the new name.
TEST(SyncExecutorChecks, ARenameMovesOnlyTheFileAndContentsCompared) {
    struct Case {
        const char* name;
        std::wstring from;
        std::wstring to;
        std::function<void(const fs::path& present)> change;
        bool renamed;
        std::string read;  // what the refused rename found the file to hold, where it read it whole
    };
    const std::string bytes = "the same bytes";
    const std::vector<Case> cases = {
        {"unchanged", L"old.txt", L"new.txt", {}, true},
        {"unchanged, respelt", L"case.txt", L"Case.txt", {}, true},
        {"edited under its size and time", L"old.txt", L"new.txt",
         [](const fs::path& present) { editBehind(present, "THE SAME BYTES"); }, false, "THE SAME BYTES"},
        {"edited under its size and time, respelt", L"case.txt", L"CASE.TXT",
         [](const fs::path& present) { editBehind(present, "THE SAME BYTES"); }, false, "THE SAME BYTES"},
        {"grown", L"old.txt", L"new.txt", [](const fs::path& present) { write_file(present, "the same bytes+"); },
         false},
        {"touched", L"old.txt", L"new.txt",
         [](const fs::path& present) { setWriteTime(present, writeTimeOf(present) + kSecond); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roots roots;
        makeFile(roots.r(c.from), bytes);
        const SyncAction rename = confirmedRename(c.from, c.to, roots.r(c.from), bytes);
        if (c.change)
            c.change(roots.r(c.from));
        const std::string before = treeOf(roots.right.path());
        RecordingListener listener;
        SyncExecutorSettings settings{true, {}};
        settings.writes = &listener;
        DWORD writerError = ERROR_SUCCESS;
        settings.hooks.beforeChange = [&](const SyncAction&) {
            const FileHandle writer(CreateFileW(roots.r(c.from).c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
            writerError = writer ? ERROR_SUCCESS : GetLastError();
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result = executor.execute({rename});
        if (!c.renamed) {
            ASSERT_EQ(result.errors.size(), 1u) << messages(result);
            EXPECT_EQ(result.errors[0].message, kChanged);
            EXPECT_EQ(fs::path(result.errors[0].path), roots.r(c.from));
            EXPECT_EQ(result.renamed, 0u);
            EXPECT_EQ(treeOf(roots.right.path()), before);
            // The cache learns what the file holds now, under the size and
            // time it kept.
            std::vector<std::string> read;
            if (!c.read.empty())
                read.push_back("read " + str::to_utf8(roots.r(c.from).wstring()) + " " + std::to_string(c.read.size()) +
                               " " + std::to_string(xxh3::hash64(c.read.data(), c.read.size())));
            EXPECT_EQ(listener.calls, read);
            EXPECT_TRUE(listener.written.empty());
            continue;
        }
        EXPECT_TRUE(result.errors.empty()) << messages(result);
        EXPECT_EQ(result.renamed, 1u);
        EXPECT_EQ(writerError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(treeOf(roots.right.path()), str::to_utf8(c.to) + "=" + bytes + "\n");
        EXPECT_EQ(listener.calls, std::vector<std::string>{"removed " + str::to_utf8(roots.r(c.from).wstring())});
        ASSERT_EQ(listener.written.size(), 1u);
        EXPECT_EQ(listener.written[0].path, roots.r(c.to).wstring());
        EXPECT_EQ(listener.written[0].size, bytes.size());
        EXPECT_EQ(listener.written[0].writeTime, writeTimeOf(roots.r(c.to)));
        EXPECT_EQ(listener.written[0].hash, xxh3::hash64(bytes.data(), bytes.size()));
    }
}

// Under Wine a host link to a file lists as a plain file and opens as the
// file it leads to. No step deletes, renames, respells, replaces or recycles
// through it, nor copies from a source that is one: each is skipped, said
// with the path, and a folder that keeps such a link is not deleted. The
// files outside stay as they were.
TEST(SyncExecutorChecks, NoStepActsThroughALinkToAFileElsewhere) {
    if (!testing_support::running_under_wine())
        GTEST_SKIP() << "links that list as plain files are made by the host below Wine";
    for (const bool permanent : {true, false}) {
        SCOPED_TRACE(permanent ? "permanent" : "recycle bin");
        Roots roots;
        TempFolder outside;
        HostLinks links;
        const std::vector<std::wstring> targetLinks = {L"g.txt", L"old.txt", L"case.txt",
                                                       L"c.txt", L"m.txt",   L"gone\\h.txt"};
        for (const std::wstring& link : targetLinks) {
            const std::wstring name = fs::path(link).filename().wstring();
            makeFile(outside.path() / name, "outside " + str::to_utf8(name));
            fs::create_directories(roots.r(link).parent_path());
            ASSERT_TRUE(links.make(outside.path() / name, roots.r(link)));
        }
        makeFile(roots.r(L"gone\\plain.txt"), "plain");
        makeFile(outside.path() / L"s.txt", "outside s");
        ASSERT_TRUE(links.make(outside.path() / L"s.txt", roots.l(L"s.txt")));
        makeFile(roots.l(L"c.txt"), "source c");
        const std::string outsideBefore = treeOf(outside.path());
        const std::vector<SyncAction> plan = {
            confirmedRename(L"old.txt", L"new.txt", roots.r(L"old.txt"), "outside old.txt"),
            expecting(step(SyncActionKind::Rename, L"case.txt", L"Case.txt"), roots.r(L"case.txt")),
            expecting(step(SyncActionKind::MkDir, L"", L"m.txt"), roots.r(L"m.txt")),
            fromSource(expecting(step(SyncActionKind::CopyChanged, L"c.txt", L"c.txt"), roots.r(L"c.txt")),
                       roots.l(L"c.txt")),
            fromSource(expectingAbsent(step(SyncActionKind::CopyNew, L"s.txt", L"s.txt")), roots.l(L"s.txt")),
            expecting(step(SyncActionKind::Delete, L"", L"gone\\h.txt"), roots.r(L"gone\\h.txt")),
            expecting(step(SyncActionKind::Delete, L"", L"gone\\plain.txt"), roots.r(L"gone\\plain.txt")),
            step(SyncActionKind::Delete, L"", L"gone"),
            expecting(step(SyncActionKind::Delete, L"", L"g.txt"), roots.r(L"g.txt")),
        };
        const SyncResult result = roots.executor(permanent).execute(plan);
        EXPECT_TRUE(result.errors.empty()) << messages(result);
        EXPECT_EQ(result.deleted, 1u);
        EXPECT_EQ(result.dirsCreated + result.filesCopied + result.renamed, 0u);
        EXPECT_EQ(result.skipped, 8u);
        std::vector<std::string> skips;
        for (const sync::SyncSkip& skip : result.skips)
            skips.push_back(
                str::to_utf8(
                    fs::path(skip.path).lexically_relative(roots.left.path().parent_path()).generic_wstring()) +
                ": " + skip.reason);
        const std::string l = str::to_utf8(roots.left.path().filename().wstring());
        const std::string r = str::to_utf8(roots.right.path().filename().wstring());
        EXPECT_EQ(skips, (std::vector<std::string>{
                             r + "/old.txt: link not followed", r + "/case.txt: link not followed",
                             r + "/m.txt: link not followed", r + "/c.txt: link not followed",
                             l + "/s.txt: link not followed", r + "/gone/h.txt: link not followed",
                             r + "/gone: holds a link not followed - kept", r + "/g.txt: link not followed"}));
        EXPECT_EQ(treeOf(outside.path()), outsideBefore);
        for (const std::wstring& link : targetLinks)
            EXPECT_TRUE(hostLink(roots.r(link))) << str::to_utf8(link);
        EXPECT_FALSE(fs::exists(roots.r(L"gone\\plain.txt")));
        EXPECT_FALSE(fs::exists(roots.r(L"new.txt")));
        EXPECT_FALSE(fs::exists(roots.r(L"s.txt")));
    }
}

// A copy looks at both ends right before it acts: a source that is not the
// file compared, became a link or was written while it was read (even with
// its write time set back), and a target edited during the copy, stay as
// they are, and the step is an error or a skip naming the file.
TEST(SyncExecutorChecks, ACopyActsOnlyOnBothEndsAsCompared) {
    struct Case {
        const char* name;
        bool hostOnly;
        // Before the run, and once the copy's source is open.
        std::function<void(const Roots& roots, const fs::path& outside, HostLinks& links)> before;
        std::function<void(const Roots& roots, const fs::path& outside)> copying;
        std::string message;
        bool onSource;
        std::string target;  // what the target holds after the run
    };
    const auto rewriteSourceBehind = [](const Roots& roots, const fs::path& outside) {
        const std::string source = host_quoted(roots.l(L"c.txt"));
        const std::string kept = host_quoted(outside / L"time");
        EXPECT_TRUE(run_host_shell("cp -p " + source + " " + kept + " && printf 'SOURCE C' | dd of=" + source +
                                   " conv=notrunc status=none && touch -r " + kept + " " + source));
    };
    const std::vector<Case> cases = {
        {"target edited during the copy",
         false,
         {},
         [](const Roots& roots, const fs::path&) { write_file(roots.r(L"c.txt"), "edited while copied"); },
         kChanged,
         false,
         "edited while copied"},
        {"target edited during the copy under its size and time",
         false,
         {},
         [](const Roots& roots, const fs::path&) { editBehind(roots.r(L"c.txt"), "OLD C"); },
         kChanged,
         false,
         "OLD C"},
        {"source edited since the comparison",
         false,
         [](const Roots& roots, const fs::path&, HostLinks&) { write_file(roots.l(L"c.txt"), "source c, edited"); },
         {},
         kChanged,
         true,
         "old c"},
        {"source rewritten during the copy, its time set back",
         true,
         {},
         rewriteSourceBehind,
         "changed while it was copied",
         true,
         "old c"},
        {"source become a link",
         true,
         [](const Roots& roots, const fs::path& outside, HostLinks& links) {
             makeFile(outside / L"c.txt", "source c");
             fs::remove(roots.l(L"c.txt"));
             EXPECT_TRUE(links.make(outside / L"c.txt", roots.l(L"c.txt")));
         },
         {},
         kLinkNotFollowed,
         true,
         "old c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hostOnly && !testing_support::running_under_wine())
            continue;
        Roots roots;
        TempFolder outside;
        HostLinks links;
        makeFile(roots.l(L"c.txt"), "source c");
        makeFile(roots.r(L"c.txt"), "old c");
        const SyncAction copy = fromSource(
            expecting(step(SyncActionKind::CopyChanged, L"c.txt", L"c.txt"), roots.r(L"c.txt")), roots.l(L"c.txt"));
        if (c.before)
            c.before(roots, outside.path(), links);
        SyncExecutorSettings settings{true, {}};
        if (c.copying)
            settings.hooks.copyStarted = [&](const SyncAction&) { c.copying(roots, outside.path()); };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result = executor.execute({copy});
        EXPECT_EQ(result.filesCopied, 0u);
        const fs::path named = c.onSource ? roots.l(L"c.txt") : roots.r(L"c.txt");
        if (c.message == kLinkNotFollowed) {
            EXPECT_TRUE(result.errors.empty()) << messages(result);
            ASSERT_EQ(result.skips.size(), 1u);
            EXPECT_EQ(fs::path(result.skips[0].path), named);
            EXPECT_EQ(result.skipped, 1u);
        } else {
            ASSERT_EQ(result.errors.size(), 1u) << messages(result);
            EXPECT_EQ(result.errors[0].message, c.message);
            EXPECT_EQ(fs::path(result.errors[0].path), named);
        }
        // Nothing half-written stays behind.
        EXPECT_EQ(treeOf(roots.right.path()), "c.txt=" + c.target + "\n");
    }
}

// The entry the folder scan lists for `path`; null when it lists none.
FFPtr listedEntry(const fs::path& path) {
    const std::unique_ptr<IFindFile> find = makeScanFindFileOpener()((path.parent_path() / L"*").native());
    for (; find->isValid(); find->next()) {
        const FFPtr entry = find->entry();
        if (entry && entry->name == path.filename().native())
            return entry;
    }
    ADD_FAILURE() << "not listed: " << path;
    return nullptr;
}

// The file index the folder scan lists for `path`; 0 when it lists none.
uint64_t listedIndex(const fs::path& path) {
    const FFPtr entry = listedEntry(path);
    return entry ? entry->fileIndex : 0;
}

// Another program saves a file through a rename, as many editors do: the
// name then holds another file with the same bytes, size and write time.
void replaceByRename(const fs::path& path) {
    const uint64_t time = writeTimeOf(path);
    const std::string bytes = read_file(path);
    const fs::path fresh = path.parent_path() / L"fresh.tmp";
    write_file(fresh, bytes);
    setWriteTime(fresh, time);
    ASSERT_TRUE(MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

// What the scan listed is checked as well as size and time: a file put in
// the place of the one compared, with its size and write time, is another
// file, and no step copies from it, over it, renames or deletes it.
TEST(SyncExecutorChecks, AFileReplacedUnderTheSameSizeAndTimeIsNotTheOneCompared) {
    struct Case {
        const char* name;
        SyncActionKind kind;
        bool onSource;
    };
    const Case cases[] = {
        {"copy over a replaced target", SyncActionKind::CopyChanged, false},
        {"copy from a replaced source", SyncActionKind::CopyNew, true},
        {"rename of a replaced file", SyncActionKind::Rename, false},
        {"deletion of a replaced file", SyncActionKind::Delete, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roots roots;
        makeFile(roots.l(L"c.txt"), "source c");
        if (c.kind != SyncActionKind::CopyNew)
            makeFile(roots.r(L"c.txt"), "old c");
        SyncAction planned;
        switch (c.kind) {
        case SyncActionKind::CopyChanged:
            planned = expecting(step(c.kind, L"c.txt", L"c.txt"), roots.r(L"c.txt"));
            break;
        case SyncActionKind::CopyNew: planned = expectingAbsent(step(c.kind, L"c.txt", L"c.txt")); break;
        case SyncActionKind::Rename: planned = expecting(step(c.kind, L"c.txt", L"d.txt"), roots.r(L"c.txt")); break;
        default: planned = expecting(step(c.kind, L"", L"c.txt"), roots.r(L"c.txt")); break;
        }
        if (c.kind == SyncActionKind::CopyNew || c.kind == SyncActionKind::CopyChanged) {
            planned = fromSource(planned, roots.l(L"c.txt"));
            planned.sourceFileIndex = listedIndex(roots.l(L"c.txt"));
            ASSERT_NE(planned.sourceFileIndex, 0u) << "the scan lists file indexes";
        }
        if (planned.expect == TargetExpectation::File)
            planned.expectedFileIndex = listedIndex(roots.r(L"c.txt"));
        const fs::path replaced = c.onSource ? roots.l(L"c.txt") : roots.r(L"c.txt");
        replaceByRename(replaced);
        const std::string leftBefore = treeOf(roots.left.path());
        const std::string rightBefore = treeOf(roots.right.path());

        const SyncResult result = roots.executor().execute({planned});
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(result.errors[0].message, kChanged);
        EXPECT_EQ(fs::path(result.errors[0].path), replaced);
        EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 0u);
        EXPECT_EQ(treeOf(roots.left.path()), leftBefore);
        EXPECT_EQ(treeOf(roots.right.path()), rightBefore) << "the replacement stays as it is";
    }
}

// A step as the plan makes it from the scan's listing: what it expects of
// its target (the present name of a rename) and, for a copy, of its source.
SyncAction asListed(SyncAction a, const Roots& roots) {
    if (a.kind == SyncActionKind::CopyNew || a.kind == SyncActionKind::CopyChanged) {
        if (const FFPtr source = listedEntry(roots.l(a.source))) {
            a.bytes = source->size;
            a.sourceWriteTime = source->writeTime;
            a.sourceFileIndex = source->fileIndex;
            a.sourceChangeTime = source->changeTime;
        }
    }
    if (a.kind == SyncActionKind::CopyNew)
        return expectingAbsent(a);
    if (const FFPtr present = listedEntry(roots.r(a.kind == SyncActionKind::Rename ? a.source : a.target))) {
        a.expect = TargetExpectation::File;
        a.expectedSize = present->size;
        a.expectedWriteTime = present->writeTime;
        a.expectedFileIndex = present->fileIndex;
        a.expectedChangeTime = present->changeTime;
        EXPECT_NE(a.expectedChangeTime, 0u) << "the scan lists change times";
    }
    return a;
}

// Another program deletes the file and makes it again under its name, with
// other bytes of the same size and the old write time. A Linux file system
// gives the new file the inode just freed, and Wine gives that as its index.
void makeAgain(const fs::path& path, const std::string& sameSize) {
    const uint64_t time = writeTimeOf(path);
    ASSERT_EQ(fs::file_size(path), sameSize.size());
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    write_file(path, sameSize);
    setWriteTime(path, time);
}

uint64_t changeTimeOf(const fs::path& path) {
    const FileHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_BASIC_INFO basic{};
    EXPECT_TRUE(file && GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) << path;
    return static_cast<uint64_t>(basic.ChangeTime.QuadPart);
}

// Waits until a change made now is stamped with a later change time than
// `listed`: a kernel that stamps change times by its clock tick gives a
// change made at once after the listing the time it listed.
void awaitChangeTimeAfter(uint64_t listed) {
    constexpr int kTries = 1000;
    TempFolder clock;
    const fs::path probe = clock.path() / L"tick";
    for (int i = 0; i < kTries; ++i) {
        write_file(probe, "tick");
        if (changeTimeOf(probe) > listed)
            return;
        Sleep(1);
    }
    FAIL() << "the change time never moved past the one listed";
}

// A step that acts on c.txt, listed before the test changes it: on the
// target's file (deleted, copied over, renamed), or copying from the
// source's.
struct StepOnAFile {
    const char* what;
    SyncActionKind kind;
    bool onSource;
};
constexpr StepOnAFile kStepsOnAFile[] = {
    {"deletion", SyncActionKind::Delete, false},
    {"copy over it", SyncActionKind::CopyChanged, false},
    {"rename", SyncActionKind::Rename, false},
    {"copy from it", SyncActionKind::CopyNew, true},
};

// The step as planned from a listing of the roots.
SyncAction listedStepOn(const StepOnAFile& c, const Roots& roots) {
    const std::wstring target = c.kind == SyncActionKind::Rename ? L"d.txt" : L"c.txt";
    return asListed(step(c.kind, c.kind == SyncActionKind::Delete ? L"" : L"c.txt", target), roots);
}

// The roots holding the files the step acts on, and the step as planned.
SyncAction plannedOn(const StepOnAFile& c, const Roots& roots) {
    makeFile(roots.l(L"c.txt"), "source c");
    if (!c.onSource)
        makeFile(roots.r(L"c.txt"), "old c");
    return listedStepOn(c, roots);
}

// The change time the scan lists tells what size, write time and index
// cannot: a file made again under its name with the old size and time, even
// with the old index, or rewritten with its time set back, is not the one
// compared, and no step copies from it, over it, renames or deletes it. A
// file whose change time the run itself moved, through another of its names
// (a hard link deleted, renamed or replaced), is still the one compared.
TEST(SyncExecutorChecks, TheChangeTimeTellsAFileChangedBehindItsSizeAndTime) {
    struct Behind {
        const char* what;
        void (*change)(const fs::path& path, const std::string& sameSize);
    };
    const Behind behinds[] = {{"made again", &makeAgain}, {"rewritten in place", &editBehind}};
    for (const Behind& behind : behinds) {
        for (const StepOnAFile& c : kStepsOnAFile) {
            SCOPED_TRACE(std::string(c.what) + " of a file " + behind.what);
            Roots roots;
            const SyncAction planned = plannedOn(c, roots);
            const fs::path changed = c.onSource ? roots.l(L"c.txt") : roots.r(L"c.txt");
            const uint64_t index = listedIndex(changed);
            awaitChangeTimeAfter(c.onSource ? planned.sourceChangeTime : planned.expectedChangeTime);
            behind.change(changed, c.onSource ? "SOURCE C" : "OLD C");
            if (listedIndex(changed) != index)
                std::printf("note: the file made again has another index here\n");
            const std::string leftBefore = treeOf(roots.left.path());
            const std::string rightBefore = treeOf(roots.right.path());

            const SyncResult result = roots.executor().execute({planned});
            ASSERT_EQ(result.errors.size(), 1u) << messages(result);
            EXPECT_EQ(result.errors[0].message, kChanged);
            EXPECT_EQ(fs::path(result.errors[0].path), changed);
            EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 0u);
            EXPECT_EQ(treeOf(roots.left.path()), leftBefore);
            EXPECT_EQ(treeOf(roots.right.path()), rightBefore) << "the file made or written behind stays as it is";
        }
    }
    // a.txt and b.txt in the target are two names of one file; a step on
    // one moves the change time of both.
    struct Linked {
        const char* what;
        SyncAction first;
        std::string right;  // the target afterwards
    };
    const Linked linked[] = {
        {"deleted", step(SyncActionKind::Delete, L"", L"a.txt"), ""},
        {"replaced by a copy", step(SyncActionKind::CopyChanged, L"a.txt", L"a.txt"), "a.txt=new a\n"},
        {"renamed", step(SyncActionKind::Rename, L"a.txt", L"c.txt"), "c.txt=linked\n"},
    };
    for (const Linked& c : linked) {
        SCOPED_TRACE(std::string("the other name of a file whose one name the run ") + c.what);
        Roots roots;
        makeFile(roots.l(L"a.txt"), "new a");
        makeFile(roots.r(L"a.txt"), "linked");
        ASSERT_TRUE(CreateHardLinkW(roots.r(L"b.txt").c_str(), roots.r(L"a.txt").c_str(), nullptr));
        const std::vector<SyncAction> plan = {asListed(c.first, roots),
                                              asListed(step(SyncActionKind::Delete, L"", L"b.txt"), roots)};
        const SyncResult result = roots.executor().execute(plan);
        EXPECT_TRUE(result.errors.empty()) << messages(result);
        EXPECT_EQ(result.deleted, 1u + (c.first.kind == SyncActionKind::Delete ? 1u : 0u));
        EXPECT_EQ(treeOf(roots.right.path()), c.right);
    }
}

// A change time that moved since the listing is a change, however many
// names the file has: a rewrite that keeps the size and puts the write time
// back shows nowhere else, least of all on a file with a second name, which
// an edit reaches through either. Only the contents, read through the handle
// the step holds, can show it is still the file compared, and only where
// the comparison recorded them; the step then goes on and says why.
TEST(SyncExecutorChecks, AMovedChangeTimeIsAChangeUnlessTheContentsReadAreThoseCompared) {
    constexpr const char* kContentsAsCompared =
        "its change time moved since the comparison, but the contents read now are those compared - done";
    enum class Change { NameGained, Touched, EditedBehind };
    const std::pair<Change, const char*> changes[] = {{Change::NameGained, "gains a name"},
                                                      {Change::Touched, "is touched"},
                                                      {Change::EditedBehind, "is edited behind its time"}};
    for (const bool severalNames : {false, true}) {
        for (const auto& [change, changeText] : changes) {
            for (const bool recorded : {false, true}) {
                for (const StepOnAFile& c : kStepsOnAFile) {
                    SCOPED_TRACE(std::string(c.what) + " of a file with " + (severalNames ? "two names" : "one name") +
                                 " that " + changeText + (recorded ? ", its contents recorded" : ", nothing recorded"));
                    Roots roots;
                    TempFolder elsewhere;
                    const fs::path named = c.onSource ? roots.l(L"c.txt") : roots.r(L"c.txt");
                    const std::string bytes = c.onSource ? "source c" : "old c";
                    makeFile(roots.l(L"c.txt"), "source c");
                    if (!c.onSource)
                        makeFile(roots.r(L"c.txt"), "old c");
                    if (severalNames)
                        ASSERT_TRUE(CreateHardLinkW((elsewhere.path() / L"second").c_str(), named.c_str(), nullptr));
                    SyncAction planned = listedStepOn(c, roots);
                    if (recorded)
                        (c.onSource ? planned.sourceContentHash : planned.expectedContentHash) =
                            xxh3::hash64(bytes.data(), bytes.size());
                    awaitChangeTimeAfter(c.onSource ? planned.sourceChangeTime : planned.expectedChangeTime);
                    switch (change) {
                    case Change::NameGained:
                        ASSERT_TRUE(CreateHardLinkW((elsewhere.path() / L"gained").c_str(), named.c_str(), nullptr));
                        break;
                    case Change::Touched:
                        // Its attributes set as they were: only the change time moves.
                        ASSERT_TRUE(SetFileAttributesW(named.c_str(), GetFileAttributesW(named.c_str())));
                        setWriteTime(named, writeTimeOf(named));
                        break;
                    case Change::EditedBehind:
                        // Through its other name where it has one.
                        editBehind(severalNames ? elsewhere.path() / L"second" : named,
                                   c.onSource ? "SOURCE C" : "OLD C");
                        break;
                    }
                    const std::string leftBefore = treeOf(roots.left.path());
                    const std::string rightBefore = treeOf(roots.right.path());
                    SyncExecutorSettings settings{true, {}};
                    RecordingListener listener;
                    settings.writes = &listener;
                    sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);

                    const SyncResult result = executor.execute({planned});
                    if (recorded && change != Change::EditedBehind) {
                        EXPECT_TRUE(result.errors.empty()) << messages(result);
                        EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 1u);
                        ASSERT_EQ(result.notes.size(), 1u);
                        EXPECT_EQ(fs::path(result.notes[0].path), named);
                        EXPECT_EQ(result.notes[0].text, kContentsAsCompared);
                        continue;
                    }
                    ASSERT_EQ(result.errors.size(), 1u) << messages(result);
                    EXPECT_EQ(result.errors[0].message, kChanged);
                    EXPECT_EQ(fs::path(result.errors[0].path), named);
                    EXPECT_TRUE(result.notes.empty());
                    EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 0u);
                    EXPECT_EQ(treeOf(roots.left.path()), leftBefore);
                    EXPECT_EQ(treeOf(roots.right.path()), rightBefore) << "the edit stays";
                    // The hash now read replaces the one kept for the target's
                    // old size and time.
                    if (recorded && !c.onSource) {
                        const std::string edited = "OLD C";
                        EXPECT_EQ(listener.calls,
                                  std::vector<std::string>{"read " + str::to_utf8(named.wstring()) + " 5 " +
                                                           std::to_string(xxh3::hash64(edited.data(), edited.size()))});
                    }
                }
            }
        }
    }
}

// Two names of one file in the target, each to be replaced by a copy: a
// file edited behind its time after the listing is left under both, and
// one only touched is replaced under both.
TEST(SyncExecutorChecks, AFileWithTwoNamesInTheTargetKeepsAnEditUnderBoth) {
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited" : "touched");
        Roots roots;
        makeFile(roots.l(L"z.txt"), "new z");
        makeFile(roots.l(L"z2.txt"), "new z");
        makeFile(roots.r(L"z.txt"), "old z");
        ASSERT_TRUE(CreateHardLinkW(roots.r(L"z2.txt").c_str(), roots.r(L"z.txt").c_str(), nullptr));
        std::vector<SyncAction> plan = {asListed(step(SyncActionKind::CopyChanged, L"z.txt", L"z.txt"), roots),
                                        asListed(step(SyncActionKind::CopyChanged, L"z2.txt", L"z2.txt"), roots)};
        for (SyncAction& a : plan)
            a.expectedContentHash = xxh3::hash64("old z", 5);
        awaitChangeTimeAfter(plan[0].expectedChangeTime);
        if (edited) {
            editBehind(roots.r(L"z.txt"), "EDITZ");
        } else {
            ASSERT_TRUE(SetFileAttributesW(roots.r(L"z.txt").c_str(), GetFileAttributesW(roots.r(L"z.txt").c_str())));
        }
        const SyncResult result = roots.executor().execute(plan);
        if (edited) {
            EXPECT_EQ(result.filesCopied, 0u);
            ASSERT_EQ(result.errors.size(), 2u) << messages(result);
            EXPECT_EQ(result.errors[0].message, kChanged);
            EXPECT_EQ(result.errors[1].message, kChanged);
            EXPECT_EQ(treeOf(roots.right.path()), "z.txt=EDITZ\nz2.txt=EDITZ\n");
            continue;
        }
        EXPECT_TRUE(result.errors.empty()) << messages(result);
        EXPECT_EQ(result.filesCopied, 2u);
        EXPECT_EQ(treeOf(roots.right.path()), "z.txt=new z\nz2.txt=new z\n");
    }
}

// a.txt and b.txt in the target are two names of one file. The run's step
// on a.txt (a copy over it, its rename or its deletion) moves the file's
// change time, and the run takes the change time that step left for its
// own when its step on b.txt comes. Between the two steps another program
// edits the file through b.txt, keeping its size and write time, or only
// touches it: that move is no step's, and is settled as any change time
// that moved: by the contents the comparison recorded, or refused where none
// were recorded. An edit is kept either way.
TEST(SyncExecutorChecks, AChangeThroughASecondNameAfterTheRunsStepOnTheFirstIsNoStepsOwn) {
    struct Step {
        const char* what;
        SyncAction step;
        const char* right;  // what a.txt or its new name holds afterwards
    };
    const Step firsts[] = {
        {"copied over", step(SyncActionKind::CopyChanged, L"a.txt", L"a.txt"), "a.txt=new a\n"},
        {"renamed", step(SyncActionKind::Rename, L"a.txt", L"c.txt"), ""},
        {"deleted", step(SyncActionKind::Delete, L"", L"a.txt"), ""},
    };
    const Step seconds[] = {
        {"copied over", step(SyncActionKind::CopyChanged, L"b.txt", L"b.txt"), nullptr},
        {"deleted", step(SyncActionKind::Delete, L"", L"b.txt"), nullptr},
    };
    const std::string linked = "linked";
    for (const Step& first : firsts) {
        for (const Step& second : seconds) {
            for (const bool edited : {true, false}) {
                for (const bool recorded : {false, true}) {
                    SCOPED_TRACE(std::string("a.txt ") + first.what + ", then b.txt " + second.what + ", b.txt " +
                                 (edited ? "edited" : "touched") + " between" +
                                 (recorded ? ", its contents recorded" : ", nothing recorded"));
                    Roots roots;
                    makeFile(roots.l(L"a.txt"), "new a");
                    makeFile(roots.l(L"b.txt"), "new b");
                    makeFile(roots.r(L"a.txt"), linked);
                    ASSERT_TRUE(CreateHardLinkW(roots.r(L"b.txt").c_str(), roots.r(L"a.txt").c_str(), nullptr));
                    std::vector<SyncAction> plan = {asListed(first.step, roots), asListed(second.step, roots)};
                    if (recorded)
                        plan[1].expectedContentHash = xxh3::hash64(linked.data(), linked.size());
                    const fs::path b = roots.r(L"b.txt");
                    SyncExecutorSettings settings{true, {}};
                    // Between the steps: the change later than the one the
                    // first step left, which a kernel stamping change times
                    // by its clock tick would otherwise give it.
                    settings.progress = [&](uint64_t index, uint64_t, const SyncAction&) {
                        if (index == 1) {
                            awaitChangeTimeAfter(changeTimeOf(b));
                            if (edited) {
                                editBehind(b, "LINKED");
                            } else {
                                EXPECT_TRUE(SetFileAttributesW(b.c_str(), GetFileAttributesW(b.c_str())));
                                setWriteTime(b, writeTimeOf(b));
                            }
                        }
                        return true;
                    };
                    sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);

                    const SyncResult result = executor.execute(plan);
                    EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 1u + (recorded && !edited));
                    const std::string firstDone =
                        first.step.kind == SyncActionKind::Rename ? "c.txt=" + std::string(edited ? "LINKED" : linked) +
                                                                        "\n"
                                                                  : first.right;
                    if (recorded && !edited) {
                        // Only touched: the contents read are those compared.
                        EXPECT_TRUE(result.errors.empty()) << messages(result);
                        ASSERT_EQ(result.notes.size(), 1u);
                        EXPECT_EQ(fs::path(result.notes[0].path), b);
                        const std::string secondDone =
                            second.step.kind == SyncActionKind::Delete ? "" : "b.txt=new b\n";
                        EXPECT_EQ(treeOf(roots.right.path()),
                                  first.step.kind == SyncActionKind::Rename ? secondDone + firstDone
                                                                            : firstDone + secondDone);
                        continue;
                    }
                    ASSERT_EQ(result.errors.size(), 1u) << messages(result);
                    EXPECT_EQ(result.errors[0].message, kChanged);
                    EXPECT_EQ(fs::path(result.errors[0].path), b);
                    EXPECT_TRUE(result.notes.empty());
                    const std::string kept = "b.txt=" + std::string(edited ? "LINKED" : linked) + "\n";
                    EXPECT_EQ(treeOf(roots.right.path()),
                              first.step.kind == SyncActionKind::Rename ? kept + firstDone : firstDone + kept)
                        << "b.txt keeps what it holds";
                }
            }
        }
    }
}

// A step that went on with a file whose change time alone moved, its
// contents read and found as compared, says so only once it has done what
// it was for: one that then fails is an error, and no note says "done".
TEST(SyncExecutorChecks, AStepThatFailsAfterItsContentsWereConfirmedIsNotNotedAsDone) {
    struct Case {
        const char* what;
        SyncAction step;
        const wchar_t* confirmed;  // the file whose contents are read
    };
    const Case cases[] = {
        {"a copy over it, whose rename is refused", step(SyncActionKind::CopyChanged, L"c.txt", L"c.txt"), L"c.txt"},
        {"its rename, refused", step(SyncActionKind::Rename, L"c.txt", L"d.txt"), L"c.txt"},
        {"its deletion, refused as the file is read-only", step(SyncActionKind::Delete, L"", L"c.txt"), L"c.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Roots roots;
        makeFile(roots.l(L"c.txt"), "source c");
        makeFile(roots.r(L"c.txt"), "old c");
        SyncAction planned = asListed(c.step, roots);
        planned.expectedContentHash = xxh3::hash64("old c", 5);
        const fs::path confirmed = roots.r(c.confirmed);
        awaitChangeTimeAfter(planned.expectedChangeTime);
        // Its change time moves, and nothing else: the deletion's file is
        // made read-only, the others' attributes set as they were.
        const DWORD attributes = GetFileAttributesW(confirmed.c_str());
        ASSERT_TRUE(SetFileAttributesW(confirmed.c_str(), c.step.kind == SyncActionKind::Delete
                                                               ? FILE_ATTRIBUTE_READONLY
                                                               : attributes));
        setWriteTime(confirmed, writeTimeOf(confirmed));
        SyncExecutorSettings settings{true, {}};
        settings.calls.renameInto = [](HANDLE, HANDLE, std::wstring_view, bool) -> uint32_t {
            return ERROR_ACCESS_DENIED;
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);

        const SyncResult result = executor.execute({planned});
        setReadOnly(confirmed, false);
        EXPECT_EQ(result.filesCopied + result.renamed + result.deleted, 0u);
        EXPECT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_TRUE(result.notes.empty()) << "a step that failed did not go on";
        EXPECT_EQ(read_file(confirmed), "old c");
    }
}

// Renamed by its handle, a file lies in the folder held; where the system
// renames by path after all (Wine does), a folder replaced by a link after
// every check takes it elsewhere: the rename is then an error naming both
// paths, not a rename done.
TEST(SyncExecutorChecks, ARenameThatLandsElsewhereIsAnErrorNamingBothPaths) {
    if (!testing_support::running_under_wine())
        GTEST_SKIP() << "only a file system that renames by path lets a rename land elsewhere";
    // Out of the folder, Wine refuses the rename once the folder is swapped.
    const std::vector<std::pair<std::wstring, std::wstring>> renames = {{L"d\\a.txt", L"d\\b.txt"},
                                                                        {L"top.txt", L"d\\top.txt"}};
    for (const auto& [from, to] : renames) {
        SCOPED_TRACE(str::to_utf8(from + L" -> " + to));
        Roots roots;
        TempFolder outside;
        makeFile(roots.r(L"d\\a.txt"), "inside");
        makeFile(roots.r(L"top.txt"), "top");
        makeFile(outside.path() / L"a.txt", "outside");
        SyncExecutorSettings settings{true, {}};
        RecordingListener listener;
        settings.writes = &listener;
        bool swapped = false;
        settings.hooks.acting = [&](const SyncAction&) {
            swapped = run_host_shell("mv " + host_quoted(roots.r(L"d")) + " " + host_quoted(roots.r(L"d.real")) +
                                     " && ln -s " + host_quoted(outside.path()) + " " + host_quoted(roots.r(L"d")));
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result = executor.execute({step(SyncActionKind::Rename, from, to)});
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(run_host_shell("rm " + host_quoted(roots.r(L"d")) + " && mv " + host_quoted(roots.r(L"d.real")) +
                                   " " + host_quoted(roots.r(L"d"))));
        EXPECT_EQ(result.renamed, 0u);
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(fs::path(result.errors[0].path), roots.r(to));
        EXPECT_EQ(result.errors[0].message, "renamed from \"" + str::to_utf8(roots.r(from).wstring()) +
                                                "\" but not found under its new name - it may lie elsewhere now");
        EXPECT_TRUE(listener.calls.empty() && listener.written.empty());
    }
}

// A folder's times move whenever an entry in it is made or removed: another
// program's log or temporary file beside a renamed one must not stop the
// rename. The folder is checked by what it is, so one swapped for another
// still stops it.
TEST(SyncExecutorChecks, ARenameGoesThroughBesideUnrelatedChangesInItsFolder) {
    struct Case {
        const char* name;
        std::function<void(const Roots& roots)> meanwhile;
        bool renamed;
    };
    const std::vector<Case> cases = {
        {"an entry made", [](const Roots& roots) { makeFile(roots.r(L"d\\unrelated.tmp"), "log"); }, true},
        {"an entry removed", [](const Roots& roots) { fs::remove(roots.r(L"d\\old.log")); }, true},
        {"a folder made", [](const Roots& roots) { fs::create_directory(roots.r(L"d\\made")); }, true},
        {"the folder swapped for another",
         [](const Roots& roots) {
             ASSERT_TRUE(run_host_shell("mv " + host_quoted(roots.r(L"d")) + " " + host_quoted(roots.r(L"d.real")) +
                                        " && mkdir " + host_quoted(roots.r(L"d"))));
         },
         false},
    };
    const std::vector<std::pair<std::wstring, std::wstring>> renames = {{L"d\\a.txt", L"d\\b.txt"},
                                                                        {L"top.txt", L"d\\top.txt"}};
    for (const Case& c : cases) {
        for (const auto& [from, to] : renames) {
            SCOPED_TRACE(std::string(c.name) + ": " + str::to_utf8(from + L" -> " + to));
            Roots roots;
            makeFile(roots.r(L"d\\a.txt"), "inside");
            makeFile(roots.r(L"d\\old.log"), "old log");
            makeFile(roots.r(L"top.txt"), "top");
            SyncExecutorSettings settings{true, {}};
            settings.hooks.beforeChange = [&](const SyncAction&) { c.meanwhile(roots); };
            sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
            const SyncResult result = executor.execute({expecting(step(SyncActionKind::Rename, from, to), roots.r(from))});
            if (c.renamed) {
                EXPECT_TRUE(result.errors.empty()) << messages(result);
                EXPECT_EQ(result.renamed, 1u);
                EXPECT_TRUE(fs::exists(roots.r(to)));
                EXPECT_FALSE(fs::exists(roots.r(from)));
                continue;
            }
            EXPECT_EQ(result.renamed, 0u);
            ASSERT_EQ(result.errors.size(), 1u) << messages(result);
            EXPECT_EQ(result.errors[0].message, "path led elsewhere when the step ran - left unchanged");
            // Nothing reached the folder put in the old one's place.
            EXPECT_TRUE(fs::is_empty(roots.r(L"d")));
        }
    }
}

// A rename the system refuses may have moved the file all the same, where
// it renames by path: the step then says where the file no longer is, or,
// standing under its new name, counts as done.
TEST(SyncExecutorChecks, ARefusedRenameIsCheckedForWhereTheFileWent) {
    constexpr uint32_t kRefusal = ERROR_NOT_ENOUGH_MEMORY;
    struct Case {
        const char* what;
        // Where the refused call leaves the file: 0 at its old name, 1 at its
        // new one, 2 outside the target.
        int leaves;
    };
    const Case cases[] = {{"left where it was", 0}, {"moved to its new name", 1}, {"moved outside", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Roots roots;
        TempFolder outside;
        makeFile(roots.r(L"d\\a.txt"), "moved");
        SyncExecutorSettings settings{true, {}};
        RecordingListener listener;
        settings.writes = &listener;
        settings.calls.renameInto = [&](HANDLE object, HANDLE folder, std::wstring_view name, bool replace) {
            if (c.leaves == 1) {
                rename_into(object, folder, name, replace);
            } else if (c.leaves == 2) {
                const FileHandle away(CreateFileW(outside.path().c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
                EXPECT_EQ(rename_into(object, away.get(), L"a.txt", false), 0u);
            }
            return kRefusal;
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result =
            executor.execute({expecting(step(SyncActionKind::Rename, L"d\\a.txt", L"d\\b.txt"), roots.r(L"d\\a.txt"))});
        if (c.leaves == 1) {
            EXPECT_TRUE(result.errors.empty()) << messages(result);
            EXPECT_EQ(result.renamed, 1u);
            EXPECT_EQ(treeOf(roots.right.path()), "d/\nd/b.txt=moved\n");
            continue;
        }
        EXPECT_EQ(result.renamed, 0u);
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(fs::path(result.errors[0].path), roots.r(L"d\\b.txt"));
        EXPECT_EQ(result.errors[0].code, kRefusal);
        const std::string refusal = WinError::fromCode(kRefusal).text;
        if (c.leaves == 0) {
            EXPECT_EQ(result.errors[0].message, refusal);
            EXPECT_EQ(treeOf(roots.right.path()), "d/\nd/a.txt=moved\n");
        } else {
            EXPECT_EQ(result.errors[0].message, "could not be renamed from \"" + str::to_utf8(roots.r(L"d\\a.txt").wstring()) +
                                                    "\" (" + refusal +
                                                    "), and is no longer under that name - it may lie elsewhere now");
            EXPECT_EQ(treeOf(outside.path()), "a.txt=moved\n");
        }
        EXPECT_TRUE(listener.written.empty());
    }
}

// The system's renames as a file system across volumes answers the first
// one (the file's own): the step moves the file by a copy.
sync::SyncExecutorCalls acrossVolumes() {
    sync::SyncExecutorCalls calls;
    auto first = std::make_shared<bool>(true);
    calls.renameInto = [first](HANDLE object, HANDLE folder, std::wstring_view name, bool replace) -> uint32_t {
        if (std::exchange(*first, false))
            return ERROR_NOT_SAME_DEVICE;
        return rename_into(object, folder, name, replace);
    };
    return calls;
}

// A move across volumes deletes the old name only while it still names the
// file it copied: one put there meanwhile stays, and the step says so.
TEST(SyncExecutorChecks, AMoveByCopyDeletesTheOldNameOnlyWhileItHoldsTheFileMoved) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced before it goes" : "as it was");
        Roots roots;
        makeFile(roots.r(L"old.txt"), "moving");
        fs::create_directories(roots.r(L"sub"));
        SyncExecutorSettings settings{true, {}};
        settings.calls = acrossVolumes();
        RecordingListener listener;
        settings.writes = &listener;
        int acting = 0;
        settings.hooks.acting = [&](const SyncAction&) {
            // Before the rename, then before the old name goes.
            if (++acting == 2 && replaced) {
                ASSERT_TRUE(MoveFileExW(roots.r(L"old.txt").c_str(), roots.r(L"aside.txt").c_str(), 0));
                write_file(roots.r(L"old.txt"), "someone else's");
            }
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result =
            executor.execute({confirmedRename(L"old.txt", L"sub\\new.txt", roots.r(L"old.txt"), "moving")});
        EXPECT_EQ(acting, 2);
        ASSERT_EQ(listener.written.size(), 1u);
        EXPECT_EQ(listener.written[0].path, roots.r(L"sub\\new.txt").wstring());
        EXPECT_EQ(listener.written[0].hash, xxh3::hash64("moving", 6));
        if (!replaced) {
            EXPECT_TRUE(result.errors.empty()) << messages(result);
            EXPECT_EQ(result.renamed, 1u);
            EXPECT_EQ(treeOf(roots.right.path()), "sub/\nsub/new.txt=moving\n");
            EXPECT_EQ(listener.calls,
                      std::vector<std::string>{"removed " + str::to_utf8(roots.r(L"old.txt").wstring())});
            continue;
        }
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(fs::path(result.errors[0].path), roots.r(L"old.txt"));
        EXPECT_EQ(result.errors[0].message, "path led elsewhere when the step ran - left unchanged");
        EXPECT_EQ(result.renamed, 0u);
        EXPECT_EQ(treeOf(roots.right.path()), "aside.txt=moving\nold.txt=someone else's\nsub/\nsub/new.txt=moving\n");
        EXPECT_TRUE(listener.calls.empty());
    }
}

// A move across volumes that cannot open the old name to copy it says why
// the open failed, with the system's own code and text, on the old name.
TEST(SyncExecutorChecks, AMoveByCopyThatCannotReadTheOldNameSaysWhy) {
    struct Case {
        const char* name;
        uint32_t code;
        // What another program does after the step's last check; what it
        // holds open stays open until the step is done.
        std::function<FileHandle(const fs::path& old)> meanwhile;
    };
    const std::vector<Case> cases = {
        {"open for writing", ERROR_SHARING_VIOLATION,
         [](const fs::path& old) {
             return FileHandle(CreateFileW(old.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
         }},
        {"moved away", ERROR_FILE_NOT_FOUND,
         [](const fs::path& old) {
             EXPECT_TRUE(MoveFileExW(old.c_str(), (old.wstring() + L".aside").c_str(), 0));
             return FileHandle();
         }},
        {"a folder in its place", ERROR_ACCESS_DENIED,
         [](const fs::path& old) {
             EXPECT_TRUE(MoveFileExW(old.c_str(), (old.wstring() + L".aside").c_str(), 0));
             EXPECT_TRUE(CreateDirectoryW(old.c_str(), nullptr));
             return FileHandle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roots roots;
        const fs::path old = roots.r(L"old.txt");
        makeFile(old, "moving");
        fs::create_directories(roots.r(L"sub"));
        SyncExecutorSettings settings{true, {}};
        settings.calls = acrossVolumes();
        RecordingListener listener;
        settings.writes = &listener;
        FileHandle held;
        int acting = 0;
        settings.hooks.acting = [&](const SyncAction&) {
            if (++acting == 1)
                held = c.meanwhile(old);
        };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncResult result = executor.execute({step(SyncActionKind::Rename, L"old.txt", L"sub\\new.txt")});
        EXPECT_EQ(acting, 1);
        EXPECT_EQ(result.renamed, 0u);
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(fs::path(result.errors[0].path), old);
        EXPECT_EQ(result.errors[0].code, c.code);
        EXPECT_EQ(result.errors[0].message, WinError::fromCode(c.code).text);
        EXPECT_FALSE(fs::exists(roots.r(L"sub\\new.txt")));
        EXPECT_TRUE(listener.calls.empty() && listener.written.empty());
    }
}

// Attributes that cannot be given to a copied or moved file make the step
// an error naming it; the file itself is in place and counted.
TEST(SyncExecutorChecks, AttributesThatCannotBeSetAreTheStepsError) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved across volumes" : "copied");
        Roots roots;
        makeFile(roots.l(L"hidden.txt"), "hidden");
        makeFile(roots.r(L"old.txt"), "hidden");
        ASSERT_TRUE(
            SetFileAttributesW((moved ? roots.r(L"old.txt") : roots.l(L"hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
        SyncExecutorSettings settings{true, {}};
        if (moved)
            settings.calls = acrossVolumes();
        settings.calls.setAttributes = [](HANDLE, uint32_t) -> uint32_t { return ERROR_ACCESS_DENIED; };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        const SyncAction planned =
            moved ? step(SyncActionKind::Rename, L"old.txt", L"new.txt")
                  : fromSource(expectingAbsent(step(SyncActionKind::CopyNew, L"hidden.txt", L"new.txt")),
                               roots.l(L"hidden.txt"));
        const SyncResult result = executor.execute({planned});
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(fs::path(result.errors[0].path), roots.r(L"new.txt"));
        EXPECT_EQ(result.errors[0].code, static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(
            result.errors[0].message.rfind(
                std::string(moved ? "moved" : "copied") + ", but its attributes could not be set: Error (5): ", 0),
            0u)
            << result.errors[0].message;
        EXPECT_EQ(result.filesCopied + result.renamed, 1u);
        EXPECT_EQ(read_file(roots.r(L"new.txt")), "hidden");
        EXPECT_EQ(fs::exists(roots.r(L"old.txt")), !moved);
    }
}

// A case-only rename goes through a temporary name; when neither the new
// name nor the old one can be taken after it, the file stays under the
// temporary name and the error names it.
TEST(SyncExecutorChecks, ARespellingThatCannotFinishNamesWhereItLeftTheFile) {
    Roots roots;
    makeFile(roots.r(L"a.txt"), "respelt");
    RecordingListener listener;
    SyncExecutorSettings settings{true, {}};
    settings.writes = &listener;
    settings.hooks.halfRespelt = [&](const SyncAction&) { write_file(roots.r(L"A.TXT"), "took the name"); };
    sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
    const SyncResult result =
        executor.execute({expecting(step(SyncActionKind::Rename, L"a.txt", L"A.TXT"), roots.r(L"a.txt"))});
    EXPECT_EQ(result.renamed, 0u);
    ASSERT_EQ(result.errors.size(), 1u) << messages(result);
    const fs::path left = result.errors[0].path;
    EXPECT_EQ(left.parent_path(), roots.right.path());
    EXPECT_EQ(left.filename().wstring().rfind(L"a.txt.corvanta-part.", 0), 0u) << left;
    EXPECT_EQ(read_file(left), "respelt");
    EXPECT_EQ(result.errors[0].message.rfind("could not be renamed to \"A.TXT\" nor back to \"a.txt\" (Error (", 0), 0u)
        << result.errors[0].message;
    EXPECT_NE(result.errors[0].message.find(") - left under this name"), std::string::npos) << result.errors[0].message;
    EXPECT_EQ(listener.calls, std::vector<std::string>{"removed " + str::to_utf8(roots.r(L"a.txt").wstring())});
}

// The shell recycles by path, once the entry is let go: right before, the
// path must still lead to the entry, and a folder must still be empty.
TEST(SyncExecutorChecks, TheRecycleBinGetsOnlyTheEntryCheckedAsItWas) {
    struct Case {
        const char* name;
        std::wstring target;
        std::function<void(const Roots& roots)> meanwhile;
        uint32_t code;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"a file put into the folder", L"e", [](const Roots& roots) { makeFile(roots.r(L"e\\late.txt"), "late"); },
         ERROR_DIR_NOT_EMPTY, "e/\ne/late.txt=late\nf.txt=checked\n"},
        {"the file replaced", L"f.txt",
         [](const Roots& roots) {
             ASSERT_TRUE(MoveFileExW(roots.r(L"f.txt").c_str(), roots.r(L"aside.txt").c_str(), 0));
             write_file(roots.r(L"f.txt"), "someone else's");
         },
         0, "aside.txt=checked\ne/\nf.txt=someone else's\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roots roots;
        fs::create_directories(roots.r(L"e"));
        makeFile(roots.r(L"f.txt"), "checked");
        SyncExecutorSettings settings{false, {}};
        settings.hooks.acting = [&](const SyncAction&) { c.meanwhile(roots); };
        sync::SyncExecutor executor(roots.left.path().wstring(), roots.right.path().wstring(), settings);
        SyncAction deletion = step(SyncActionKind::Delete, L"", c.target);
        if (c.target == L"f.txt")
            deletion = expecting(deletion, roots.r(L"f.txt"));
        const SyncResult result = executor.execute({deletion});
        EXPECT_EQ(result.deleted, 0u);
        ASSERT_EQ(result.errors.size(), 1u) << messages(result);
        EXPECT_EQ(fs::path(result.errors[0].path), roots.r(c.target));
        EXPECT_EQ(result.errors[0].code, c.code) << result.errors[0].message;
        EXPECT_EQ(treeOf(roots.right.path()), c.after);
    }
}

}  // namespace
