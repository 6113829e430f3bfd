/*
 * Runs ParallelScan over an in-memory folder tree and over real folders, and compares its output
 * with the expected entries, order, relative paths and not-entered marks. The scan gets its
 * listings through the opener in ScanContext, so a test can swap in one that serves prepared
 * records, waits on a future or throws, which fixes the moment of an abort or a failure. placesOf
 * turns the output into readable paths by way of the parent links, so comparing places checks
 * those links as well. The tests that stop a scan expect the output vector to be as it was before
 * run().
 */
#include "file/parallel_scan.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "file/folder_find.h"
#include "file/long_path.h"
#include "file/not_entered_reason.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/windows_error.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::write_file;

// A scan with no levels limit worth the name.
constexpr int32_t kAllLevels = 99;

// "sub\name" for a file, "sub\name\" for a folder: where the entry sits below
// the root, as its parent links tell it.
std::string placeOf(const FF& entry) {
    // Only the direct parent is asked, as its relPath already holds the whole way from the root: a
    // parent with relPath "docs\sub" and the name "c.txt" give "docs\sub\c.txt". An entry of the
    // root itself has no parent.
    std::wstring place = entry.parent ? entry.parent->relPath + L"\\" : L"";
    place += entry.name;
    if (entry.isFolder())
        place += L"\\";
    return str::to_utf8(place);
}

std::vector<std::string> placesOf(const std::vector<FFPtr>& entries) {
    std::vector<std::string> places;
    for (const FFPtr& entry : entries)
        places.push_back(placeOf(*entry));
    return places;
}

// Sorts a copy, for comparisons where only the set of places counts. makeTree, for one, notes a
// top folder's loose.txt after its mid folders, while the file system decides the order a scan
// sees.
std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// --- An in-memory tree behind the enumeration interface -------------------

class ListedFolder final : public IFindFile {
public:
    // The enumeration stands on its first entry from the start, so callers test isValid() before
    // they call next(); with an empty list isValid() is false at once.
    ListedFolder(std::vector<FFPtr> entries, std::function<void()> onClose)
        : entries_(std::move(entries)), onClose_(std::move(onClose)) {}
    // Tells a test that the scan has let go of this folder. Without the check an empty function
    // would throw std::bad_function_call out of a destructor, which ends the program.
    ~ListedFolder() override {
        if (onClose_)
            onClose_();
    }
    bool isValid() const override { return at_ < entries_.size(); }
    // Moves first and tests afterwards: with two entries the first call gives true and the second
    // false.
    bool next() override { return ++at_ < entries_.size(); }
    // A null pointer in the list is handed out as it is while isValid() stays true, so a null
    // entry does not mean the end of the listing.
    FFPtr entry() const override { return isValid() ? entries_[at_] : nullptr; }

private:
    std::vector<FFPtr> entries_;
    size_t at_ = 0;
    std::function<void()> onClose_;
};

FFPtr fileEntry(const wchar_t* name) {
    return std::make_shared<FF>(0, 0, 0, 1, name, 1, 0);
}
// The extra attributes are added to the directory one, so a folder can be hidden or system and
// still count as a folder.
FFPtr folderEntry(const wchar_t* name, uint32_t extra = 0) {
    return std::make_shared<FF>(FILE_ATTRIBUTE_DIRECTORY | extra, 0, 0, 0, name, 0, 0);
}

// The keys of a FakeTree are built from this text and looked up by exact comparison, so case and
// separators must agree and no key ends in a backslash.
const std::wstring kFakeRoot = L"C:\\fake";

// Folder (plain path) -> how to make its entries; fresh records on every
// opening, since the scan writes parent links into them.
using FakeTree = std::map<std::wstring, std::function<std::vector<FFPtr>()>>;

// Turns the path of a search back into the key of its folder: a search for C:\fake\docs\* gives
// C:\fake\docs. The last two characters, the backslash and the star, are cut after the check that
// they are there.
std::wstring folderOfSearch(const std::wstring& searchPath) {
    std::wstring folder = toPlainPath(searchPath);
    EXPECT_TRUE(folder.ends_with(L"\\*")) << str::to_utf8(folder);
    folder.resize(folder.size() - 2);
    return folder;
}

// The opener holds a reference to the tree, so the tree must outlive the scans that use it.
// Workers call the opener at the same time; that needs no lock because the map is only read while
// a scan runs.
FindFileOpener openerOf(const FakeTree& tree) {
    return [&tree](const std::wstring& searchPath) -> std::unique_ptr<IFindFile> {
        const auto found = tree.find(folderOfSearch(searchPath));
        if (found == tree.end())
            throw WindowsError::fromWin32(ERROR_PATH_NOT_FOUND, str::to_utf8(searchPath));
        return std::make_unique<ListedFolder>(found->second(), nullptr);
    };
}

// root: docs\ (a.txt, b.png, sub\ (c.txt)), notes.txt, build\ (out.obj),
// Hidden\ and System\ (each one file), img.png; every folder also lists "."
// and "..", and the root one null entry.
FakeTree selectionTree() {
    // Hidden and System hold a file each, so a scan that entered them would show an extra place
    // and fail the comparison.
    const std::wstring root = kFakeRoot;
    return {
        {root,
         [] {
             // The dot entries and the null one are in no expected list, so the scan has to drop
             // them. The null stands in the middle: a scan that took it for the end would lose
             // build, Hidden, System and img.png.
             return std::vector<FFPtr>{folderEntry(L"."),
                                       folderEntry(L".."),
                                       folderEntry(L"docs"),
                                       fileEntry(L"notes.txt"),
                                       nullptr,
                                       folderEntry(L"build"),
                                       folderEntry(L"Hidden", FILE_ATTRIBUTE_HIDDEN),
                                       folderEntry(L"System", FILE_ATTRIBUTE_SYSTEM),
                                       fileEntry(L"img.png")};
         }},
        {root + L"\\docs",
         [] {
             return std::vector<FFPtr>{folderEntry(L"."), folderEntry(L".."), fileEntry(L"a.txt"), fileEntry(L"b.png"),
                                       folderEntry(L"sub")};
         }},
        {root + L"\\docs\\sub", [] { return std::vector<FFPtr>{fileEntry(L"c.txt")}; }},
        {root + L"\\build", [] { return std::vector<FFPtr>{fileEntry(L"out.obj")}; }},
        {root + L"\\Hidden", [] { return std::vector<FFPtr>{fileEntry(L"secret.txt")}; }},
        {root + L"\\System", [] { return std::vector<FFPtr>{fileEntry(L"kernel.txt")}; }},
    };
}

// One row of the selection table. levels counts how deep folders are entered: 0 lists the root
// alone, while 1 also lists what docs and build hold but only names docs\sub.
struct SelectionCase {
    const char* label;
    const char* include;
    const char* exclude;
    int32_t levels;
    std::vector<std::string> expected;  // in output order
};

class ScanSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(ScanSelection, ListsTheChosenEntriesDepthFirstInEnumerationOrder) {
    const SelectionCase& c = GetParam();
    const FakeTree tree = selectionTree();
    ScanContext context{c.include, c.exclude, openerOf(tree), nullptr};
    // The same list is expected from one worker and from four, so the order must not depend on
    // which worker ends first. Each run has its own output, and the tree makes new records for it.
    for (int32_t threads : {1, 4}) {
        std::vector<FFPtr> output;
        ParallelScan scan(output, kFakeRoot, c.levels, &context, threads);
        // run() gives true for a scan that came to its end; an aborted one gives false.
        ASSERT_TRUE(scan.run()) << c.label;
        EXPECT_EQ(placesOf(output), c.expected) << c.label << ", " << threads << " threads";
    }
}

// Exclusion wins over inclusion: with "*.obj;*.txt" and "a.*", docs\a.txt fits both lists and is
// dropped, docs\b.png fits no include mask, and build\out.obj stays. Blanks around a mask do not
// count, so " sub " takes docs\sub and c.txt with it.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanSelection,
    testing::Values(SelectionCase{"everything; hidden and system folders listed, not entered",
                                  "",
                                  "",
                                  kAllLevels,
                                  {"docs\\", "docs\\a.txt", "docs\\b.png", "docs\\sub\\", "docs\\sub\\c.txt",
                                   "notes.txt", "build\\", "build\\out.obj", "Hidden\\", "System\\", "img.png"}},
                    SelectionCase{
                        "root only", "", "", 0, {"docs\\", "notes.txt", "build\\", "Hidden\\", "System\\", "img.png"}},
                    SelectionCase{"negative levels list the root only",
                                  "",
                                  "",
                                  -3,
                                  {"docs\\", "notes.txt", "build\\", "Hidden\\", "System\\", "img.png"}},
                    SelectionCase{"one level",
                                  "",
                                  "",
                                  1,
                                  {"docs\\", "docs\\a.txt", "docs\\b.png", "docs\\sub\\", "notes.txt", "build\\",
                                   "build\\out.obj", "Hidden\\", "System\\", "img.png"}},
                    SelectionCase{"include masks select files, never folders",
                                  "*.txt",
                                  "",
                                  kAllLevels,
                                  {"docs\\", "docs\\a.txt", "docs\\sub\\", "docs\\sub\\c.txt", "notes.txt", "build\\",
                                   "Hidden\\", "System\\"}},
                    SelectionCase{"an excluded folder goes with all below it",
                                  "",
                                  "DOCS",
                                  kAllLevels,
                                  {"notes.txt", "build\\", "build\\out.obj", "Hidden\\", "System\\", "img.png"}},
                    SelectionCase{"exclude masks take files and folders",
                                  "",
                                  "*.png; sub ;build",
                                  kAllLevels,
                                  {"docs\\", "docs\\a.txt", "notes.txt", "Hidden\\", "System\\"}},
                    SelectionCase{"include and exclude together",
                                  "*.obj;*.txt",
                                  "a.*",
                                  kAllLevels,
                                  {"docs\\", "docs\\sub\\", "docs\\sub\\c.txt", "notes.txt", "build\\",
                                   "build\\out.obj", "Hidden\\", "System\\"}}));

// The folders of the last level carry theirs too: they are named as not
// entered.
TEST(ScanRelativePaths, FoldersOfARecursiveScanCarryTheirPath) {
    const FakeTree tree = selectionTree();
    ScanContext context{"", "", openerOf(tree), nullptr};
    struct Case {
        int32_t levels;
        // An empty value asks for a folder with an empty relPath, and "-" for one that is not
        // listed at all.
        std::map<std::string, std::string> relPaths;  // folder name -> relPath
    };
    // With 0 levels nothing is entered and the paths stay empty. With 1 level docs\sub is named
    // but not read, and still has to carry "docs\sub".
    for (const Case& c : {Case{0, {{"docs", ""}, {"build", ""}, {"Hidden", ""}, {"sub", "-"}}},
                          Case{1, {{"docs", "docs"}, {"Hidden", "Hidden"}, {"System", "System"}, {"sub", "docs\\sub"}}},
                          Case{2, {{"docs", "docs"}, {"sub", "docs\\sub"}, {"build", "build"}}}}) {
        std::vector<FFPtr> output;
        ASSERT_TRUE(ParallelScan(output, kFakeRoot, c.levels, &context, 2).run());
        std::map<std::string, std::string> seen;
        // Keyed by the bare name, which is enough because each folder name occurs once in
        // selectionTree.
        for (const FFPtr& entry : output)
            if (entry->isFolder())
                seen[str::to_utf8(entry->name)] = str::to_utf8(entry->relPath);
        for (const auto& [name, relPath] : c.relPaths) {
            if (relPath == "-")
                EXPECT_EQ(seen.count(name), 0u) << "levels " << c.levels << ": " << name << " listed";
            else
                EXPECT_EQ(seen[name], relPath) << "levels " << c.levels << ": " << name;
        }
        // Files leave their own relPath empty; where they lie is told by their parent, which is
        // what placeOf relies on.
        for (const FFPtr& entry : output) {
            if (!entry->isFolder()) {
                EXPECT_TRUE(entry->relPath.empty());
            }
        }
    }
}

// A recursive scan marks the hidden and system folders, and those of its
// last level, as not entered, so that nothing claims to know what they hold.
// A scan of the root alone enters no folder by choice and marks none.
TEST(ScanNotEntered, HiddenSystemAndLastLevelFoldersAreMarkedWithTheirReason) {
    const FakeTree tree = selectionTree();
    ScanContext context{"", "", openerOf(tree), nullptr};
    constexpr uint8_t hidden = not_entered_reason::kHiddenOrSystem;
    constexpr uint8_t limit = not_entered_reason::kLevelLimit;
    const struct {
        int32_t levels;
        std::map<std::string, uint8_t> expected;  // place -> reason
    } cases[] = {
        {0, {}},
        {1, {{"Hidden\\", hidden}, {"System\\", hidden}, {"docs\\sub\\", limit}}},
        {2, {{"Hidden\\", hidden}, {"System\\", hidden}}},
        {kAllLevels, {{"Hidden\\", hidden}, {"System\\", hidden}}},
    };
    // At 1 level docs and build are read and docs\sub is the folder at the limit; at 2 levels
    // docs\sub is read as well and the limit mark is gone. Hidden and System keep their own reason
    // at each depth above 0.
    for (const auto& c : cases) {
        std::vector<FFPtr> output;
        ASSERT_TRUE(ParallelScan(output, kFakeRoot, c.levels, &context, 2).run());
        // Collects whatever carries a mark, so comparing the whole map also fails when a folder is
        // marked that should not be.
        std::map<std::string, uint8_t> marked;
        for (const FFPtr& entry : output)
            if (entry->notEntered != 0)
                marked[placeOf(*entry)] = entry->notEntered;
        EXPECT_EQ(marked, c.expected) << "levels " << c.levels;
    }
}

// --- Stopping: abort, failures, threads that do not start -----------------

class AbortingStatus final : public StatusIO {
public:
    // poll(), isLive() and aborted() give false throughout, so the answer of progress() is the
    // only thing that can stop the scan.
    bool poll() override { return false; }
    bool isLive() override { return false; }
    bool aborted() override { return false; }
    // True asks the scan to stop. A promise takes its value once and a second set_value() throws
    // std::future_error, so the scan must not call progress() again after it was told to stop.
    bool progress(int, int) override {
        asked.set_value();
        return true;
    }
    std::promise<void> asked;
};

TEST(ScanStop, AbortReturnsFalseAndLeavesTheOutputUntouched) {
    AbortingStatus status;
    // get_future() may be called once per promise. The shared form can be copied, which the lambda
    // below needs in order to be kept in a std::function.
    std::shared_future<void> statusAsked = status.asked.get_future().share();
    FakeTree tree = selectionTree();
    // The root listing waits until the calling thread has asked for abort, so
    // the abort surely lands while the scan runs.
    const auto plainRoot = tree[kFakeRoot];
    // The root's maker was copied beforehand because this assignment replaces it in the map;
    // looking it up from inside the lambda would make the lambda call itself.
    tree[kFakeRoot] = [plainRoot, statusAsked] {
        // A scan that never called progress() while a listing is pending would hang here instead
        // of failing.
        statusAsked.wait();
        return plainRoot();
    };
    ScanContext context{"", "", openerOf(tree), &status};
    const FFPtr earlier = fileEntry(L"earlier.txt");
    std::vector<FFPtr> output{earlier};
    EXPECT_FALSE(ParallelScan(output, kFakeRoot, kAllLevels, &context, 3).run());
    // The vectors compare pointers, so the very same record must still be there, with nothing
    // added from the part already scanned.
    EXPECT_EQ(output, std::vector<FFPtr>{earlier});
}

TEST(ScanStop, AFailingFolderIsRethrownAfterEveryWorkerEnded) {
    // Two signals between two workers: slowStarted lets docs go on to fail, and failed lets build
    // go on to return its entries.
    std::promise<void> slowStarted;
    std::shared_future<void> slowStartedSeen = slowStarted.get_future().share();
    std::promise<void> failed;
    std::shared_future<void> failedSeen = failed.get_future().share();
    // Written by a worker and read by the test's own thread, hence atomic.
    std::atomic<bool> slowFolderClosed{false};
    const FakeTree tree = selectionTree();
    const FindFileOpener plain = openerOf(tree);
    // "docs" and "build" are listed at the same time: "docs" fails once
    // "build" has begun, and "build" closes its enumeration only after that.
    ScanContext context{"", "",
                        [&](const std::wstring& searchPath) -> std::unique_ptr<IFindFile> {
                            const std::wstring folder = folderOfSearch(searchPath);
                            if (folder == kFakeRoot + L"\\docs") {
                                slowStartedSeen.wait();
                                // Set before the throw, as nothing after the throw would run and
                                // build would wait for ever.
                                failed.set_value();
                                throw WindowsError::fromWin32(ERROR_ACCESS_DENIED, "C:\\fake\\docs");
                            }
                            if (folder == kFakeRoot + L"\\build") {
                                slowStarted.set_value();
                                failedSeen.wait();
                                // The flag is set by the destructor of this enumeration, so it
                                // tells that the worker on build has finished reading and closed
                                // it.
                                return std::make_unique<ListedFolder>(std::vector<FFPtr>{fileEntry(L"out.obj")},
                                                                      [&] { slowFolderClosed = true; });
                            }
                            return plain(searchPath);
                        },
                        nullptr};
    const FFPtr earlier = fileEntry(L"earlier.txt");
    std::vector<FFPtr> output{earlier};
    // At least two workers are needed: a single one that took docs first would wait for build
    // without anyone left to start it.
    ParallelScan scan(output, kFakeRoot, kAllLevels, &context, 4);
    try {
        scan.run();
        FAIL() << "no exception";
    } catch (const WindowsError& error) {
        // The error must come out of run() on the calling thread with its type and code intact,
        // though it was thrown in a worker.
        EXPECT_EQ(error.code(), std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
    }
    // Read straight after run() has thrown. Had it thrown before joining the worker on build, the
    // flag could still be false and that worker would go on using locals of this test.
    EXPECT_TRUE(slowFolderClosed);
    EXPECT_EQ(output, std::vector<FFPtr>{earlier});
}

TEST(ScanStop, WorkersThatStartedAreJoinedWhenAnotherCannotStart) {
    const FakeTree tree = selectionTree();
    ScanContext context{"", "", openerOf(tree), nullptr};
    // Eight threads are wanted and 0, 1 or 3 can start. With 3, the fourth start fails while the
    // first three may already be listing folders.
    for (int startable : {0, 1, 3}) {
        int started = 0;
        // Stands in for the creation of a thread: it starts real ones up to the limit and then
        // throws the error std::thread gives when the system has no resources left.
        auto startThread = [&](std::function<void()> body) {
            if (started == startable)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        };
        std::vector<FFPtr> output;
        ParallelScan scan(output, kFakeRoot, kAllLevels, &context, 8, startThread);
        // A thread left unjoined would end the whole test program here.
        EXPECT_THROW(scan.run(), std::system_error) << startable << " started";
        EXPECT_TRUE(output.empty());
    }
}

TEST(ScanStop, MissingOpenerIsAnError) {
    ScanContext context{"", "", nullptr, nullptr};
    std::vector<FFPtr> output;
    // Calling an empty std::function throws std::bad_function_call, and that has to reach the
    // caller of run() like the error of a folder does.
    EXPECT_THROW(ParallelScan(output, kFakeRoot, kAllLevels, &context, 2).run(), std::bad_function_call);
    EXPECT_TRUE(output.empty());
}

// --- Real folder trees ----------------------------------------------------

void makeFolder(const std::wstring& path) {
    // The extended form allows paths longer than MAX_PATH, which the deep tree needs. A failed
    // ASSERT leaves only this helper; the test that called it runs on with the failure recorded.
    ASSERT_TRUE(CreateDirectoryW(toExtendedLengthPath(path).c_str(), nullptr)) << GetLastError();
}

void makeFile(const std::wstring& path) {
    // CREATE_NEW fails if the file is already there, so a name made twice shows up as an error.
    const HANDLE file = CreateFileW(toExtendedLengthPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(file);
}

// Three levels of folders with a few files in each: the places made.
std::vector<std::string> makeTree(const std::wstring& root) {
    // Gives 148 places: 4 top folders, 4 * 5 = 20 mid folders, 20 * 6 = 120 files and 4 loose
    // files. Parents are made before their contents, as CreateDirectoryW makes one level only.
    std::vector<std::string> places;
    for (int a = 0; a < 4; ++a) {
        const std::wstring top = L"top" + std::to_wstring(a);
        makeFolder(root + L"\\" + top);
        places.push_back(str::to_utf8(top) + "\\");
        for (int b = 0; b < 5; ++b) {
            const std::wstring mid = top + L"\\mid" + std::to_wstring(b);
            makeFolder(root + L"\\" + mid);
            places.push_back(str::to_utf8(mid) + "\\");
            for (int f = 0; f < 6; ++f) {
                const std::wstring file = mid + L"\\file" + std::to_wstring(f) + L".txt";
                makeFile(root + L"\\" + file);
                places.push_back(str::to_utf8(file));
            }
        }
        makeFile(root + L"\\" + top + L"\\loose.txt");
        places.push_back(str::to_utf8(top) + "\\loose.txt");
    }
    return places;
}

TEST(ScanOnDisk, OneAndSixtyFourThreadsGiveTheSameList) {
    TempFolder folder;
    const std::vector<std::string> made = makeTree(folder.path().native());
    ScanContext context{"", "", makeScanFindFileOpener(), nullptr};
    std::vector<FFPtr> single;
    std::vector<FFPtr> many;
    ASSERT_TRUE(ParallelScan(single, folder.path().native(), kAllLevels, &context, 1).run());
    // There are 25 folders to list, the root included, so with 64 threads many workers may find no
    // folder left to take.
    ASSERT_TRUE(ParallelScan(many, folder.path().native(), kAllLevels, &context, 64).run());
    // Compared unsorted: both scans must agree on the order too. Only the comparison with what was
    // made has to sort.
    EXPECT_EQ(placesOf(single), placesOf(many));
    EXPECT_EQ(sorted(placesOf(many)), sorted(made));
}

TEST(ScanOnDisk, AbortReturnsFalseAndLeavesTheOutputUntouched) {
    TempFolder folder;
    makeTree(folder.path().native());
    AbortingStatus status;
    std::shared_future<void> statusAsked = status.asked.get_future().share();
    const FindFileOpener real = makeScanFindFileOpener();
    std::atomic<bool> first{true};
    // The root's listing starts only once the abort was asked for.
    ScanContext context{"", "",
                        [&](const std::wstring& searchPath) {
                            // exchange() gives the old value, so one call alone waits. That is the
                            // root's, since the folders below it are not known before it has been
                            // listed.
                            if (first.exchange(false))
                                statusAsked.wait();
                            return real(searchPath);
                        },
                        &status};
    const FFPtr earlier = fileEntry(L"earlier.txt");
    std::vector<FFPtr> output{earlier};
    EXPECT_FALSE(ParallelScan(output, folder.path().native(), kAllLevels, &context, 8).run());
    EXPECT_EQ(output, std::vector<FFPtr>{earlier});
}

TEST(ScanOnDisk, RootThatCannotBeListedThrowsAndLeavesTheOutput) {
    // A missing root has to be reported alike whichever opener lists it, with the same code and
    // the same spelling of the path.
    const std::pair<const char*, FindFileOpener> openers[] = {{"search", makeFindFile},
                                                              {"scan's opener", makeScanFindFileOpener()}};
    for (const auto& [name, opener] : openers) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const fs::path missing = folder.path() / L"absent";
        ScanContext context{"", "", opener, nullptr};
        const FFPtr earlier = fileEntry(L"earlier.txt");
        std::vector<FFPtr> output{earlier};
        try {
            ParallelScan(output, missing.native(), kAllLevels, &context, 4).run();
            ADD_FAILURE() << "no exception";
        } catch (const WindowsError& error) {
            EXPECT_EQ(error.code(), std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()));
            // Named as the user wrote it, not in its extended form.
            EXPECT_TRUE(std::string(error.what()).starts_with(str::path_to_utf8(missing) + ": ")) << error.what();
        }
        EXPECT_EQ(output, std::vector<FFPtr>{earlier});
    }
}

// The scan lists each entry as a search does, with the file index its
// handle gives: a file put in another's place under its size and time is
// told apart by it.
TEST(ScanOnDisk, EntriesCarryWhatASearchGivesAndTheirFileIndex) {
    TempFolder folder;
    const std::wstring root = folder.path().native();
    makeFolder(root + L"\\sub");
    makeFile(root + L"\\a.txt");
    makeFile(root + L"\\sub\\b.txt");
    // Gives a.txt an attribute that sub and b.txt lack, so the attribute comparison has a
    // difference to get wrong.
    ASSERT_TRUE(SetFileAttributesW((root + L"\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    // The root is listed by its extended and by its plain path, since the form of the path must
    // not change what an entry carries.
    for (const std::wstring& listed : {toExtendedLengthPath(root), root, toExtendedLengthPath(root) + L"\\sub"}) {
        SCOPED_TRACE(str::to_utf8(listed));
        std::vector<FFPtr> searched;
        std::vector<FFPtr> scanned;
        for (const std::unique_ptr<IFindFile> find = makeFindFile(joinPath(listed, L"*")); find->isValid();
             find->next())
            searched.push_back(find->entry());
        for (const std::unique_ptr<IFindFile> find = makeScanFindFileOpener()(joinPath(listed, L"*")); find->isValid();
             find->next())
            scanned.push_back(find->entry());
        ASSERT_EQ(scanned.size(), searched.size());
        // Entries are paired by position, so both openers must list a folder in the same order,
        // not just with the same names.
        for (size_t i = 0; i < scanned.size(); ++i) {
            const FF& a = *scanned[i];
            const FF& b = *searched[i];
            SCOPED_TRACE(str::to_utf8(a.name));
            EXPECT_EQ(a.name, b.name);
            EXPECT_EQ(a.attributes, b.attributes);
            // ".." is the shared temporary folder, which other tests write
            // to between the two listings.
            if (a.name == L"..")
                continue;
            EXPECT_EQ(a.size, b.size);
            EXPECT_EQ(a.writeTime, b.writeTime);
            EXPECT_EQ(a.time, b.time);
            EXPECT_EQ(a.date, b.date);
            if (a.isDotOrDotDot())
                continue;
            // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, and sub is one of
            // the entries. Reading attributes is all the access the query needs.
            const FileHandle handle(CreateFileW(joinPath(toExtendedLengthPath(listed), a.name).c_str(),
                                                FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            BY_HANDLE_FILE_INFORMATION info{};
            ASSERT_TRUE(handle && GetFileInformationByHandle(handle.get(), &info));
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. High 1 and low 2 give 0x100000002.
            EXPECT_EQ(a.fileIndex, static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow);
            EXPECT_NE(a.fileIndex, 0u);
        }
    }
    // Windows refuses to delete a read-only file, so the attribute has to go before the temporary
    // folder is cleaned up.
    SetFileAttributesW((root + L"\\a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A name that starts with a dot is no reason to leave a folder unread, as on
// Windows (the test prefix shows dot files, as ./run.sh's does); the hidden
// attribute is.
TEST(ScanOnDisk, DotFoldersAreEnteredAndFoldersWithTheHiddenAttributeAreNot) {
    TempFolder folder;
    const std::wstring root = folder.path().native();
    // The three names keep the two causes apart: .config has only the dot, attr gets only the
    // hidden attribute, and .hid has both.
    for (const wchar_t* name : {L".config", L".hid", L"attr"}) {
        makeFolder(root + L"\\" + name);
        makeFile(root + L"\\" + name + L"\\in.txt");
    }
    for (const wchar_t* hidden : {L".hid", L"attr"})
        ASSERT_TRUE(SetFileAttributesW((root + L"\\" + hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
    makeFile(root + L"\\.profile");

    ScanContext context{"", "", makeScanFindFileOpener(), nullptr};
    std::vector<FFPtr> output;
    ASSERT_TRUE(ParallelScan(output, root, kAllLevels, &context, 2).run());
    std::vector<std::string> places;
    for (const FFPtr& entry : output)
        places.push_back(placeOf(*entry) + (entry->notEntered != 0 ? " (not entered)" : ""));
    EXPECT_EQ(sorted(places),
              sorted({".config\\", ".config\\in.txt", ".hid\\ (not entered)", "attr\\ (not entered)", ".profile"}));
    // The dot must not turn into a hidden attribute on the way either, for a folder or for a file.
    for (const FFPtr& entry : output) {
        if (entry->name == L".config" || entry->name == L".profile") {
            EXPECT_EQ(entry->attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << placeOf(*entry);
        }
    }
}

// Removes a chain of nested folders with a file at the bottom, deepest first,
// through the extended form: the temporary folder's own clean-up cannot walk
// paths that long.
class DeepChain {
public:
    explicit DeepChain(std::wstring base) : base_(std::move(base)) {}
    ~DeepChain() {
        // The file goes first because RemoveDirectoryW takes only empty folders. Results are
        // ignored: if the test stopped while building, the missing parts simply fail to be
        // removed.
        DeleteFileW(toExtendedLengthPath(base_ + L"\\" + relative + L"\\bottom.txt").c_str());
        std::wstring folder = relative;
        // Cuts one name off per round: a\b\c is removed, then a\b, then a. With no backslash left
        // the text becomes empty and the loop ends.
        while (!folder.empty()) {
            RemoveDirectoryW(toExtendedLengthPath(base_ + L"\\" + folder).c_str());
            const size_t cut = folder.rfind(L'\\');
            folder.resize(cut == std::wstring::npos ? 0 : cut);
        }
    }
    // Grown by the test while it builds the chain; the destructor removes whatever it names by
    // then.
    std::wstring relative;

private:
    std::wstring base_;
};

TEST(ScanOnDisk, TreeDeeperThanTheOldPathLimit) {
    TempFolder folder;
    // Declared after the temporary folder and so destroyed before it, which leaves that folder's
    // clean-up no long path to walk.
    DeepChain chain(folder.path().native());
    std::wstring& relative = chain.relative;
    // Ten names of 14 characters, twenty of 15 and 29 separators make 469 characters, well beyond
    // MAX_PATH (260) even without the temporary folder's own path.
    constexpr int kDepth = 30;
    std::vector<std::string> made;
    for (int level = 0; level < kDepth; ++level) {
        // Extended before the folder is made, so the chain's destructor covers this level too. The
        // first name gets no separator in front.
        relative += (level ? L"\\" : L"") + std::wstring(L"level_") + std::to_wstring(level) + L"_folder";
        makeFolder(folder.path().native() + L"\\" + relative);
        made.push_back(str::to_utf8(relative) + "\\");
    }
    makeFile(folder.path().native() + L"\\" + relative + L"\\bottom.txt");
    made.push_back(str::to_utf8(relative) + "\\bottom.txt");
    ASSERT_GT(folder.path().native().size() + relative.size(), static_cast<size_t>(MAX_PATH));

    ScanContext context{"", "", makeScanFindFileOpener(), nullptr};
    std::vector<FFPtr> output;
    ASSERT_TRUE(ParallelScan(output, folder.path().native(), kAllLevels, &context, 4).run());
    // No sorting is needed, as each folder holds a single entry and only one order is possible.
    EXPECT_EQ(placesOf(output), made);
    // Index 29 is the deepest folder, with bottom.txt right after it.
    EXPECT_EQ(output[kDepth - 1]->relPath, relative);
}

// The host made this tree before the test (links made under Wine create
// nothing): top\a\b\up -> top\a and top\a\b\top -> top lead back up;
// top\parent, top\a\b\far and top\a\b\disk lead above the root, to its
// parent, the folder above that and the file system's root; top\a\across
// leads to top\c, which the scan walks where it lies; top\out leads out of
// the tree to a folder nothing else reaches.
#ifdef CORVANTA_LINK_LOOP_TREE
TEST(ScanOnDisk, LinksToTheRootAboveItOrIntoTheTreeAreListedButNotEntered) {
    const std::wstring top = std::wstring(CORVANTA_LINK_LOOP_TREE) + L"/top";
    ScanContext context{"", "", makeScanFindFileOpener(), nullptr};
    std::vector<FFPtr> output;
    // Three levels reach every link; were the links above the root entered,
    // they would list no more than the top of the disk.
    constexpr int32_t kLevels = 3;
    // b is entered at level 2, so a link followed from there would list its target at level 3 and
    // add places to the result. The level limit therefore cannot be what keeps these links unread.
    ASSERT_TRUE(ParallelScan(output, top, kLevels, &context, 4).run());
    EXPECT_EQ(sorted(placesOf(output)),
              sorted({"a\\", "a\\b\\", "a\\b\\deep.txt", "a\\b\\up\\", "a\\b\\top\\", "a\\b\\far\\", "a\\b\\disk\\",
                      "a\\across\\", "c\\", "c\\side.txt", "parent\\", "out\\", "out\\o.txt"}));
    const std::set<std::wstring> links = {L"up", L"top", L"far", L"disk", L"across", L"parent", L"out"};
    for (const FFPtr& entry : output) {
        // Checks both ways at once: a link without the reparse attribute fails, and so does a
        // plain entry that has it.
        EXPECT_EQ((entry->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, links.contains(entry->name))
            << placeOf(*entry);
        // Those not followed are named as not entered, so that nothing takes
        // them for empty folders; the link out of the tree was entered.
        const bool followed = !links.contains(entry->name) || entry->name == L"out";
        EXPECT_EQ(entry->notEntered, followed ? not_entered_reason::kEntered : not_entered_reason::kLinkNotFollowed)
            << placeOf(*entry);
    }
}
#endif

}  // namespace
