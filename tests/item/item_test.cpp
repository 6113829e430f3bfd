#include "item/item.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "compare/diff_table.h"
#include "compare/item_compare.h"
#include "conv/converter_engine.h"
#include "file/base_file.h"
#include "file/real_file_system.h"
#include "item/item_factory.h"
#include "item/member_file_name.h"
#include "item/member_writer.h"
#include "item/norvo_file.h"
#include "item/save_step_file_system.h"
#include "support/temp_folder.h"
#include "util/program_temp_folder.h"
#include "util/status_io.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

StatusIO& quiet() { return NullStatusIO::instance(); }

// Writes "content of <member path>" for every member, or fails as told.
class StandInMemberWriter final : public IMemberWriter {
public:
    // Writes at offset 0 through the reader of the file already opened for it, and passes on
    // whether that write succeeded. Where the file lies and what it is called is up to the caller.
    bool writeMember(const fs::path&, const fs::path& memberPath, BaseFile& output, StatusIO&,
                     std::string& errorText) override {
        // Noted before the failure branch, so the list holds attempts and not successes; an empty
        // list shows that no extraction was asked for.
        members.push_back(memberPath);
        if (failWith) {
            errorText = *failWith;
            return false;
        }
        const std::string bytes = contentOf(memberPath);
        return output.reader()->writeAt(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
    }

    // Content made from the member's path tells which member was asked for: x.txt gives "content
    // of x.txt".
    static std::string contentOf(const fs::path& member) { return "content of " + str::path_to_utf8(member); }

    std::vector<fs::path> members;
    // Once set it makes each later call fail, as nothing clears it; a test that needs both
    // outcomes must take the success first.
    std::optional<std::string> failWith;
};

// Counts files and subfolders directly in the folder, without descending. A folder that cannot be
// opened throws.
size_t entriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Only what follows the last dot counts, so driver.v1.SyS is a match and x.dll.txt is not. A bare
// "exe" has no dot and so no extension, and .axe must not pass for .ax or .exe.
TEST(ExecutableExtension, IsTheLastExtensionInAnyCase) {
    EXPECT_TRUE(isExecutableExtension("x.dll"));
    EXPECT_TRUE(isExecutableExtension("X.Ax"));
    EXPECT_TRUE(isExecutableExtension("driver.v1.SyS"));
    EXPECT_TRUE(isExecutableExtension("boot.efi"));
    EXPECT_FALSE(isExecutableExtension("x.dll.txt"));
    EXPECT_FALSE(isExecutableExtension("exe"));
    EXPECT_FALSE(isExecutableExtension("x.axe"));
}

TEST(FileItemKind, AnExecutableNeedsItsExtensionAndAVersionResource) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    // A library every Windows system has, with a version resource, so no binary fixture is needed.
    const fs::path kernel = fs::path(system) / L"kernel32.dll";
    EXPECT_EQ(fileItemKind(kernel, "kernel32.dll"), FileItemKind::Executable);
    // The display name decides the extension: a member's temporary name does
    // not. Without it the library is only a binary file.
    EXPECT_EQ(fileItemKind(kernel, "kernel32.txt"), FileItemKind::Binary);

    TempFolder folder;
    const fs::path setup = folder.path() / L"setup.exe";
    // It has the right extension and even the first two letters of a program, but no version
    // resource, so it falls through to its content, which is text.
    write_file(setup, "MZ not really a program\n");
    EXPECT_EQ(fileItemKind(setup, "setup.exe"), FileItemKind::Text);
    // The pointer is dereferenced so that typeid gives the type of the object made and not that of
    // the pointer; a class derived from NorvoFile would fail here too.
    EXPECT_EQ(typeid(*createFileItem(setup, "setup.exe")), typeid(NorvoFile));
}

TEST(ItemPaths, SetPathResetsTheSideButKeepsTheCaption) {
    TempFolder folder;
    // The folder "a" is never created: the ".." has to be resolved although that part of the path
    // does not exist.
    Item item(folder.path() / L"a" / L".." / L"b.txt");
    EXPECT_EQ(item.path(), folder.path() / L"b.txt");
    EXPECT_EQ(item.displayName(), str::path_to_utf8(folder.path() / L"b.txt"));
    item.setCaption("left");
    item.setErrorText("old failure");
    item.setPath(folder.path() / L"c.txt");
    EXPECT_EQ(item.displayName(), str::path_to_utf8(folder.path() / L"c.txt"));
    EXPECT_EQ(item.caption(), "left");
    // Setting a path does not classify it; the kind is still open at this point.
    EXPECT_EQ(item.itemPath().kind(), PathKind::Unclassified);
    EXPECT_EQ(Item().displayName(), "");
}

TEST(ItemPaths, FolderLikeSidesAreFoldersPatternsAndArchives) {
    TempFolder folder;
    write_file(folder.path() / L"a.txt", "text\n");
    // Not a real archive: the extension alone makes this side folder-like, and the content plays
    // no part.
    write_file(folder.path() / L"pack.zip", "whatever is inside");
    const struct {
        fs::path path;
        bool folderLike;
    } cases[] = {
        {folder.path(), true},
        {folder.path() / L"*.txt", true},
        {folder.path() / L"pack.zip", true},
        {folder.path() / L"a.txt", false},
        {folder.path() / L"missing", false},
        {folder.path() / L"missing" / L"*.txt", false},
        {fs::path(), false},
    };
    // A mask counts only if its folder exists: *.txt in the temporary folder is folder-like, the
    // same mask below "missing" is not. An empty path is not folder-like either, though a base
    // item made from it is a folder listing.
    for (const auto& c : cases) {
        Item item(c.path);
        EXPECT_EQ(item.isFolderLike(), c.folderLike) << str::path_to_utf8(c.path);
    }
}

// Serves both kinds of test: those with TEST_P run once for each name, those with TEST_F share
// only the set-up and must not call GetParam, as they have no parameter.
class MemberExtraction : public testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the paths below are never
        // compared with an empty folder name.
        ASSERT_FALSE(win::program_temp_folder().empty());
        archivePath = folder.path() / L"pack.zip";
        write_file(archivePath, "an archive");
        archive.setPath(archivePath);
        archive.setMemberWriter(&writer);
    }

    // The order of these members matters: they are destroyed from last to first, so the archive
    // goes before the writer it points to, and the folder is removed last.
    TempFolder folder;
    fs::path archivePath;
    StandInMemberWriter writer;
    Item archive;
};

// Member names that would reach a stream, a device or a name Windows changes,
// were they written under their own name.
TEST_P(MemberExtraction, WritesOnlyIntoTheProgramsTemporaryFolderAndDeletesOnRepointing) {
    const fs::path member = GetParam();
    Item side;
    ASSERT_TRUE(side.openEntry(member, archive, quiet())) << side.errorText();

    const fs::path extracted = side.path();
    EXPECT_TRUE(side.pathIsTemporary());
    EXPECT_EQ(extracted.parent_path(), win::program_temp_folder());
    // Only the stems are compared, which leaves the extension of the extracted file open: the name
    // it gets is a numbered one.
    EXPECT_EQ(extracted.stem(), fs::path(safeMemberFileName(member.native())).stem());
    EXPECT_EQ(read_file(extracted), StandInMemberWriter::contentOf(member));
    EXPECT_EQ(entriesIn(folder.path()), 1u) << "nothing beside the archive";
    EXPECT_EQ(side.displayName(), str::path_to_utf8(archivePath / member));

    // Pointing the side elsewhere is what deletes the extracted file; the new path need not exist
    // for that.
    side.setPath(folder.path() / L"other.txt");
    EXPECT_FALSE(fs::exists(extracted));
}

// In turn: a colon that would open a stream, device names alone, with an extension, and in mixed
// case below a folder, trailing dots and spaces that Windows strips, and a control character. The
// last is an ordinary name, with forward slashes, that must work the same way.
INSTANTIATE_TEST_SUITE_P(Names, MemberExtraction,
                         testing::Values(L"a:b.txt", L"CON", L"NUL.txt", L"docs\\Com1.log", L"dots. . ",
                                         L"bell\x07.txt", L"docs/sub/plain.txt"));

TEST_F(MemberExtraction, ANestedArchiveShowsTheWholeChainOfNames) {
    Item inner;
    // An extracted archive becomes the parent of the next step and needs a writer of its own; a
    // parent without one makes openEntry fail.
    inner.setMemberWriter(&writer);
    ASSERT_TRUE(inner.openEntry(fs::path(L"lib\\inner.zip"), archive, quiet()));
    // Its temporary name says nothing; the display name makes it an archive.
    EXPECT_TRUE(inner.isArchive());
    Item member;
    ASSERT_TRUE(member.openEntry(fs::path(L"x.txt"), inner, quiet()));
    // The name is built from pack.zip, then lib\inner.zip, then x.txt; the temporary file that
    // inner really is must not show up in it.
    EXPECT_EQ(member.displayName(), str::path_to_utf8(archivePath / L"lib\\inner.zip\\x.txt"));
}

TEST_F(MemberExtraction, AFolderInsideTheArchiveIsASubPathWithoutExtraction) {
    Item side;
    // The trailing backslash marks a folder entry. The side then stays on the archive file itself
    // and remembers the folder as its sub-path, so there is nothing to extract or delete.
    ASSERT_TRUE(side.openEntry(fs::path(L"docs\\"), archive, quiet()));
    EXPECT_EQ(side.path(), archivePath);
    EXPECT_EQ(side.subPath(), fs::path(L"docs\\"));
    EXPECT_FALSE(side.pathIsTemporary());
    EXPECT_EQ(side.displayName(), str::path_to_utf8(archivePath / L"docs\\"));
    EXPECT_TRUE(writer.members.empty());
}

TEST_F(MemberExtraction, AFailureSaysWhyOnBothSidesAndLeavesNoFile) {
    // Other test programs may extract into the same folder meanwhile: look
    // for this name only.
    const std::wstring name = L"failing-" + std::to_wstring(GetCurrentProcessId());
    // Compares stems, since the extension of the temporary file may not be .txt; the process id in
    // the name tells this run's files from those of another.
    const auto leftOver = [&] {
        for (const auto& entry : fs::directory_iterator(win::program_temp_folder()))
            if (entry.path().stem() == name)
                return true;
        return false;
    };
    writer.failWith = "damaged archive";
    Item side;
    EXPECT_FALSE(side.openEntry(fs::path(name + L".txt"), archive, quiet()));
    EXPECT_EQ(side.errorText(), "damaged archive");
    // The reason is left on the parent as well as on the side that asked.
    EXPECT_EQ(archive.errorText(), "damaged archive");
    EXPECT_FALSE(leftOver());

    archive.setMemberWriter(nullptr);
    // The writer is still set to fail with "damaged archive", so the other message shows that it
    // was not reached.
    EXPECT_FALSE(side.openEntry(fs::path(name + L".txt"), archive, quiet()));
    EXPECT_EQ(side.errorText(), "missing archive reader");
    EXPECT_FALSE(leftOver());
    // Called directly, with an empty member name and still no writer, the extraction throws, where
    // openEntry returned false and filled in the error text.
    EXPECT_THROW(Item::extractArchiveMember(archive, fs::path(), side, quiet()), std::runtime_error);
}

// Another running copy extracts a member of the same name at once and
// takes the first numbered name right before this copy makes it: this copy
// takes the next, and the other's file stays, whether this extraction then
// succeeds or fails.
TEST_F(MemberExtraction, ANameAnotherCopyTakesFirstGivesWayAndItsFileStays) {
    const std::wstring name = L"raced-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    SaveStepFileSystem steps;
    std::vector<fs::path> tried;
    // Runs just before each candidate is made. The first call plants a file under that very name,
    // so making it must fail; the second call finds the list filled and plants nothing, so the
    // second name succeeds.
    steps.beforeNameMade = [&](const fs::path& candidate) {
        if (tried.empty())
            write_file(candidate, "another copy's member");
        tried.push_back(candidate);
    };
    // The hook is given to the archive only. That it is called at all shows that the temporary
    // name is made through the parent's file system.
    archive.setFileSystem(&steps);
    // Success has to come first, because the writer goes on failing once it has been told to.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the extraction fails" : "the extraction succeeds");
        // Emptying the list also arms the hook again for this pass.
        tried.clear();
        if (fails)
            writer.failWith = "damaged archive";
        Item side;
        const bool opened = side.openEntry(fs::path(name), archive, quiet());
        // Two names exactly: one lost to the other copy and one made here. It must be fatal, since
        // the lines below index both.
        ASSERT_EQ(tried.size(), 2u);
        EXPECT_EQ(read_file(tried[0]), "another copy's member") << "the other copy's file stays";
        if (fails) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(side.errorText(), "damaged archive");
            EXPECT_FALSE(fs::exists(tried[1])) << "what this copy made goes";
        } else {
            ASSERT_TRUE(opened) << side.errorText();
            EXPECT_EQ(side.path(), tried[1]);
            EXPECT_EQ(read_file(side.path()), StandInMemberWriter::contentOf(name));
            side.setPath(folder.path() / L"other.txt");
            EXPECT_FALSE(fs::exists(tried[1]));
        }
        // No side owns this file and it lies in the program's temporary folder, which the fixture
        // does not clean, so it is removed by hand.
        fs::remove(tried[0]);
    }
}

TEST(ItemOpenEntry, NamesAFolderEntryAFileParentOrTheParentItself) {
    TempFolder folder;
    fs::create_directories(folder.path() / L"sub");
    write_file(folder.path() / L"sub" / L"a.txt", "a\n");
    write_file(folder.path() / L"plain.txt", "p\n");
    Item listed(folder.path() / L"*.*");  // as a folder scan leaves its path
    listed.setExcludePatterns("*.bak");

    Item side;
    ASSERT_TRUE(side.openEntry(fs::path(L"sub\\a.txt"), listed, quiet()));
    // The entry takes the place of the mask: folder\*.* with sub\a.txt gives folder\sub\a.txt, not
    // a path below "*.*".
    EXPECT_EQ(side.path(), folder.path() / L"sub" / L"a.txt");
    EXPECT_EQ(side.displayName(), str::path_to_utf8(side.path()));
    // The parent's exclude patterns pass to the side opened from it.
    EXPECT_EQ(side.excludePatterns(), "*.bak");

    EXPECT_FALSE(side.openEntry(fs::path(L"gone.txt"), listed, quiet()));
    EXPECT_NE(side.errorText().find(str::path_to_utf8(folder.path() / L"gone.txt")), std::string::npos)
        << side.errorText();

    // No name, or a file that is no archive: the side is the parent.
    Item file(folder.path() / L"plain.txt");
    ASSERT_TRUE(side.openEntry(fs::path(L"plain.txt"), file, quiet()));
    EXPECT_EQ(side.path(), file.path());
    // Without an entry name the mask is kept, so the side lists the same folder as its parent.
    ASSERT_TRUE(side.openEntry(std::nullopt, listed, quiet()));
    EXPECT_EQ(side.path(), listed.path());
    EXPECT_EQ(side.itemPath().kind(), PathKind::Wildcard);
}

// A converter engine that answers as told and counts its calls.
class StandInConverter final : public IConverterEngine {
public:
    // Hands back the prepared result and creates no file, so a test that reports an output must
    // have put it on disk itself.
    ConversionResult convert(const fs::path& source, const ConverterRule& rule, StatusIO&) override {
        ++calls;
        lastSource = source;
        lastRule = rule.name;
        return result;
    }

    ConversionResult result;
    int calls = 0;
    fs::path lastSource;
    std::string lastRule;
};

class ItemConversion : public testing::Test {
protected:
    void SetUp() override {
        source = folder.path() / L"report.pdf";
        write_file(source, "%PDF-1.4");
        output = folder.path() / L"report.txt";
        write_file(output, "converted text\n");
        // The first rule matches report.pdf but is switched off and must be passed over. The
        // second matches through the later part of its mask, and only if case is ignored.
        rules = {ConverterRule{"Off", "*.pdf", "never %src%", 30, false},
                 ConverterRule{"PDF text", "*.doc;*.PDF", "pdftotext %src% %out%", 30, true}};
        // Rules and engine are published by address, so a rule changed afterwards is seen by the
        // next conversion.
        converters::publish(&rules, &engine);
    }
    void TearDown() override {
        // The published pointers lead into this fixture and would dangle in the next test; the
        // view is reset as well, since a test may end with it switched on.
        converters::publish(nullptr, nullptr);
        converters::setUnconvertedView(false);
    }

    TempFolder folder;
    fs::path source;
    fs::path output;
    std::vector<ConverterRule> rules;
    StandInConverter engine;
};

TEST_F(ItemConversion, ConvertedOutputOutsideTheCacheBelongsToTheSide) {
    // The first flag after the output tells whether it lies in the cache. Here it does not, so the
    // side takes over the file and deletes it.
    engine.result = ConversionResult{ConversionStatus::Converted, output, false, false, ""};
    Item side(source);
    ASSERT_TRUE(side.applyConverter(quiet()));
    EXPECT_EQ(engine.lastRule, "PDF text");
    EXPECT_EQ(engine.lastSource, source);
    EXPECT_TRUE(side.converted());
    EXPECT_EQ(side.path(), output);
    EXPECT_EQ(side.unconvertedPath(), source);
    EXPECT_EQ(side.converterLabel(), "PDF text");
    // The user goes on seeing the source's name although the output is what gets read.
    EXPECT_EQ(side.displayName(), str::path_to_utf8(source));
    EXPECT_TRUE(side.pathIsTemporary());

    side.setPath(source);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(ItemConversion, CachedOutputIsKeptAndAnUnnamedRuleShowsItsMask) {
    // With no name to show, the label falls back to the rule's whole mask.
    rules[1].name.clear();
    engine.result = ConversionResult{ConversionStatus::Converted, output, true, true, ""};
    Item side(source);
    ASSERT_TRUE(side.applyConverter(quiet()));
    EXPECT_EQ(side.converterLabel(), "*.doc;*.PDF");
    EXPECT_FALSE(side.pathIsTemporary());
    side.setPath(source);
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(ItemConversion, AFailedConversionComparesTheFileAndKeepsTheReason) {
    engine.result = ConversionResult{ConversionStatus::Failed, {}, false, false, "Converter 'PDF text' timed out"};
    Item side(source);
    // A failed conversion is no failure of the side: the call still succeeds, the source is
    // compared as it is, and the reason is kept as a note instead of an error.
    ASSERT_TRUE(side.applyConverter(quiet()));
    EXPECT_FALSE(side.converted());
    EXPECT_EQ(side.path(), source);
    EXPECT_EQ(side.converterNote(), "Converter 'PDF text' timed out");
}

TEST_F(ItemConversion, ACancelledConversionStopsTheSideWithoutAReason) {
    engine.result = ConversionResult{ConversionStatus::Cancelled, {}, false, false, ""};
    Item side(source);
    // Creating the base item runs the converter first. A cancel makes it return false with an
    // empty error text, which is how a caller tells it from a real failure.
    EXPECT_FALSE(side.createBaseItem(CompareSettings{}, quiet()));
    EXPECT_EQ(side.errorText(), "");
    EXPECT_EQ(side.baseItem(), nullptr);
}

TEST_F(ItemConversion, NoRuleRunsForOtherNamesFoldersOrTheUnconvertedView) {
    Item text(output);
    EXPECT_TRUE(text.applyConverter(quiet()));
    Item listed(folder.path());
    EXPECT_TRUE(listed.applyConverter(quiet()));
    converters::setUnconvertedView(true);
    Item pdf(source);
    EXPECT_TRUE(pdf.applyConverter(quiet()));
    // Checked once for all three sides: report.txt matches no mask, a folder is not converted, and
    // the unconverted view holds back even the PDF.
    EXPECT_EQ(engine.calls, 0);
}

TEST_F(ItemConversion, EveryAnalysisConvertsTheSourceAgainAndTheUnconvertedViewShowsIt) {
    struct Case {
        const char* name;
        bool inCache;
    };
    for (const Case& owner : {Case{"output in the cache", true}, Case{"output of the side's own", false}}) {
        SCOPED_TRACE(owner.name);
        write_file(output, "converted text\n");
        engine.calls = 0;
        // Both passes differ only in this flag, which decides whether the side may delete the
        // output.
        engine.result = ConversionResult{ConversionStatus::Converted, output, owner.inCache, false, ""};
        Item side(source);
        ASSERT_TRUE(side.applyConverter(quiet()));
        ASSERT_TRUE(side.converted());
        // Again: the converter reads the source, never its own output.
        write_file(output, "converted text\n");
        ASSERT_TRUE(side.applyConverter(quiet()));
        // The second call asks the engine again; the side does not reuse its earlier result.
        EXPECT_EQ(engine.calls, 2);
        EXPECT_EQ(engine.lastSource, source);
        EXPECT_EQ(side.path(), output);

        converters::setUnconvertedView(true);
        // The changed view takes effect on a side only when the converter step is run again; it
        // then returns to the source without calling the engine.
        ASSERT_TRUE(side.applyConverter(quiet()));
        EXPECT_EQ(engine.calls, 2);
        EXPECT_FALSE(side.converted());
        EXPECT_EQ(side.path(), source);
        EXPECT_FALSE(side.pathIsTemporary());
        EXPECT_EQ(side.converterLabel(), "");
        EXPECT_EQ(side.displayName(), str::path_to_utf8(source));
        // Only an output the side owned is deleted.
        EXPECT_EQ(fs::exists(output), owner.inCache);
        EXPECT_TRUE(fs::exists(source));

        converters::setUnconvertedView(false);
        write_file(output, "converted text\n");
        ASSERT_TRUE(side.applyConverter(quiet()));
        EXPECT_EQ(engine.calls, 3);
        EXPECT_TRUE(side.converted());
        EXPECT_EQ(side.path(), output);
        EXPECT_EQ(side.unconvertedPath(), source);
    }
}

TEST_F(ItemConversion, AConvertedSideWatchesItsSourceNotTheOutput) {
    engine.result = ConversionResult{ConversionStatus::Converted, output, true, false, ""};
    Item side(source);
    // Nothing has been loaded yet, so there is no earlier state to compare with.
    EXPECT_EQ(side.checkChanged(), ChangeCheck::NotPossible);
    ASSERT_TRUE(side.createBaseItem(CompareSettings{}, quiet()));
    ASSERT_TRUE(side.load(CompareSettings{}, quiet())) << side.errorText();
    EXPECT_EQ(side.checkChanged(), ChangeCheck::Unchanged);

    // The new text is longer than the old, so the file's size changes too and not just its time.
    write_file(source, "%PDF-1.4 and a later page");
    EXPECT_EQ(side.checkChanged(), ChangeCheck::Changed);
    // The loaded output itself is as it was.
    EXPECT_EQ(side.baseItem()->checkChanged(), ChangeCheck::Unchanged);
    // Read again, the changed source is the one remembered.
    ASSERT_TRUE(side.createBaseItem(CompareSettings{}, quiet()));
    ASSERT_TRUE(side.load(CompareSettings{}, quiet())) << side.errorText();
    EXPECT_EQ(side.checkChanged(), ChangeCheck::Unchanged);

    fs::remove(source);
    EXPECT_EQ(side.checkChanged(), ChangeCheck::Gone);
    // A source gone is named, not its output.
    EXPECT_FALSE(side.createBaseItem(CompareSettings{}, quiet()));
    EXPECT_NE(side.errorText().find(str::path_to_utf8(source)), std::string::npos) << side.errorText();
}

TEST_F(ItemConversion, AConvertedMemberDeletesBothItsFiles) {
    StandInMemberWriter writer;
    Item archive(folder.path() / L"pack.zip");
    write_file(archive.path(), "an archive");
    archive.setMemberWriter(&writer);
    Item side;
    ASSERT_TRUE(side.openEntry(fs::path(L"inner\\r.pdf"), archive, quiet()));
    // Kept now, because after the conversion path() names the output instead.
    const fs::path member = side.path();
    engine.result = ConversionResult{ConversionStatus::Converted, output, false, false, ""};
    ASSERT_TRUE(side.applyConverter(quiet()));
    EXPECT_EQ(side.unconvertedPath(), member);
    // The side holds two temporary files at this point, the extracted member and the converter's
    // output, and one call has to remove both.
    EXPECT_TRUE(side.releaseTemp());
    EXPECT_FALSE(fs::exists(member));
    EXPECT_FALSE(fs::exists(output));
}

TEST(ItemBaseItem, ATextFileBecomesAnEditableTextItemOnTheSidesFileSystem) {
    TempFolder folder;
    write_file(folder.path() / L"a.txt", "a\n");
    // Declared before the side, so it outlives the side and the base item that both keep its
    // address.
    RealFileSystem files;
    Item side(folder.path() / L"a.txt", &files);
    ASSERT_TRUE(side.createBaseItem(CompareSettings{}, quiet()));
    ASSERT_NE(side.baseItem(), nullptr);
    EXPECT_EQ(typeid(*side.baseItem()), typeid(NorvoFile));
    EXPECT_EQ(side.baseItem()->fileSystem(), &files);
}

TEST(ItemBaseItem, AMissingPathIsNamedAndAFolderOrEmptyPathBecomesAFolderListing) {
    TempFolder folder;
    Item missing(folder.path() / L"gone.txt");
    EXPECT_FALSE(missing.createBaseItem(CompareSettings{}, quiet()));
    EXPECT_EQ(missing.errorText(), "cannot find '" + str::path_to_utf8(folder.path() / L"gone.txt") + "'");

    write_file(folder.path() / L"a.txt", "a\n");
    struct ListedCase {
        fs::path path;
        fs::path scannedPath;
        int32_t rows;
    };
    // With a.txt the only file there, the folder gives one row and *.log none. An empty path is a
    // valid listing with no rows, unlike the missing file above, which is an error.
    for (const ListedCase& c : {ListedCase{folder.path(), folder.path() / L"*.*", 1},
                                ListedCase{folder.path() / L"*.log", folder.path() / L"*.log", 0},
                                ListedCase{fs::path(), fs::path(), 0}}) {
        Item listed(c.path);
        ASSERT_TRUE(listed.createBaseItem(CompareSettings{}, quiet()));
        ASSERT_TRUE(listed.isFolder());
        ASSERT_TRUE(listed.load(CompareSettings{}, quiet()));
        // A folder is scanned through the mask that takes every name.
        EXPECT_EQ(listed.path(), c.scannedPath);
        EXPECT_EQ(listed.rowCount(), c.rows);
    }
}

TEST(ItemBaseItem, LoadingAndComparingNeedTheirBaseItems) {
    Item left;
    Item right;
    DiffTable table;
    // A left-over row, so that the empty table checked below proves that old results are cleared
    // even when the comparison throws.
    table.rows.push_back({0, 0, 0});
    try {
        compareItems(left, right, table, CompareSettings{}, quiet());
        ADD_FAILURE() << "compared without base items";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "missing base item(s)");
    }
    EXPECT_TRUE(table.rows.empty());
    // Loading without a base item throws a runtime_error, whereas comparing throws a logic_error;
    // a handler for one does not catch the other.
    EXPECT_THROW(left.load(CompareSettings{}, quiet()), std::runtime_error);
}

}  // namespace
