/*
 * Tests saving an edited text file, mostly on real files in temporary folders. A test loads a
 * file, builds rows from its own line numbers and the negative ids of added lines, and has
 * buildSavedText write the new text to a numbered file beside it. commitSave then puts that file
 * in the original's place, with or without a backup. Each step is made to fail through open
 * handles, attributes, a substituted file system or refused writes, and the tests check the
 * result, the failure text, the bytes and the names left in the folder. Ids come from the
 * NorvoFile that is saved, so rows are built after its load and used with that object.
 */
#include "item/norvo_file.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "item/extra_line_store.h"
#include "item/save_step_file_system.h"
#include "item/text_item.h"
#include "item/watched_output.h"
#include "support/code_page.h"
#include "support/file_index.h"
#include "support/frozen_folder.h"
#include "support/temp_folder.h"
#include "support/text_fixtures.h"
#include "util/kernel_handle.h"
#include "util/str.h"
#include "util/win_error.h"

namespace {

namespace fs = std::filesystem;
using namespace text_fixtures;
using testing_support::ansi_is_windows_1252;
using testing_support::FrozenFolder;
using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// The rows of the one-line file loaded, with the line "new" added after it.
std::vector<DiffRow> oneLineAdded(NorvoFile& file) {
    // One unchanged row stands for the whole loaded file, so this suits files of exactly one line:
    // "old\n" is saved as "old\nnew\n".
    std::vector<DiffRow> rows = unchangedRows(1);
    rows.push_back(addedLeft(file.addExtraLine("new")));
    return rows;
}

// Ids count down from -2, because -1 in a row means that side has no line. Three lines added get
// -2, -3 and -4; with -3 removed, the next one is -5, so a row still holding -3 can't show some
// other line.
TEST(ExtraLineStoreTest, IdsAreDenseNeverReusedAndFoundAfterRemovals) {
    ExtraLineStore store;
    // An empty store answers null even for the id it will hand out first.
    EXPECT_EQ(store.find(-2), nullptr);
    EXPECT_EQ(store.add("first"), -2);
    // An empty text is a line like the others and uses up an id.
    EXPECT_EQ(store.add(""), -3);
    EXPECT_EQ(store.add("third"), -4);
    EXPECT_EQ(store.size(), 3u);
    EXPECT_TRUE(store.remove(-3));
    // A second removal reports that nothing was there instead of taking out a neighbour.
    EXPECT_FALSE(store.remove(-3));
    EXPECT_EQ(store.find(-3), nullptr);
    EXPECT_EQ(store.add("fourth"), -5) << "a removed id is not handed out again";
    // After the removal an id no longer tells the position among the lines left: -2 - (-4) is 2,
    // but "third" is now the second of the three and "fourth" sits at 2.
    ASSERT_NE(store.find(-4), nullptr);
    EXPECT_EQ(*store.find(-4), "third");
    EXPECT_EQ(*store.find(-5), "fourth");
    EXPECT_EQ(store.size(), 3u);
    // None of these was handed out: -1 means no line, 0 and 5 are numbers of lines in a file, and
    // -6 is one past the last id given. INT32_MIN is the extreme, whose negation does not fit an
    // int32_t.
    for (const int32_t id : {-1, 0, 5, -6, INT32_MIN})
        EXPECT_EQ(store.find(id), nullptr) << id;
}

// rowText takes both kinds of number: from 0 up a line of the file, from -2 down an added line. -1
// gives nullopt, which differs from an empty line.
TEST(NorvoFileTest, ExtraLinesAreRowsOfTheirOwn) {
    TempFolder folder;
    const fs::path path = folder.path() / "notes.txt";
    write_file(path, "one\n");
    NorvoFile file;
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    EXPECT_TRUE(file.isEditable());
    const int32_t id = file.addExtraLine("added");
    EXPECT_EQ(file.rowText(id), "added");
    EXPECT_EQ(file.rowText(0), "one");
    EXPECT_EQ(file.rowText(-1), std::nullopt);
    EXPECT_TRUE(file.removeExtraLine(id));
    EXPECT_EQ(file.rowText(id), std::nullopt);
    EXPECT_FALSE(file.removeExtraLine(id));

    // The plain DiffFile answers 0, which can't be mistaken for an id since those are negative. A
    // caller has to test for it before filling a row, where 0 would mean the file's first line.
    DiffFile plain;
    EXPECT_EQ(plain.addExtraLine("x"), 0) << "only editable files keep added lines";
}

// Added lines are stored without a line end, and the save gives them one that follows the file. An
// id the store doesn't know throws instead of leaving a line out silently.
TEST(NorvoFileTest, AddedLinesTakeTheFileLineEndAndAnUnknownIdStopsTheSave) {
    struct Case {
        std::string bytes;
        std::string saved;
    };
    // CR LF and lone CR files both get CR LF after added lines, and LF files get LF. The last case
    // has no line end to follow and gets LF; its 0x1A counts as the end of its line, so no line
    // end is put between it and "new".
    const Case cases[] = {
        {"a\r\nb\r\n", "a\r\nb\r\nnew\r\n\r\n"},
        {"a\rb\r", "a\rb\rnew\r\n\r\n"},
        {"a\nb\n", "a\nb\nnew\n\n"},
        {"a\x1A", "a\x1Anew\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, c.bytes);
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        // Rows for all the file's lines come first, so the expected bytes begin with the original
        // bytes unchanged.
        std::vector<DiffRow> rows = unchangedRows(file.lineCount());
        rows.push_back(addedLeft(file.addExtraLine("new")));
        rows.push_back(addedLeft(file.addExtraLine("")));  // just its line end
        ASSERT_TRUE(save(file, rows));
        EXPECT_EQ(read_file(path), c.saved);
    }

    TempFolder folder;
    const fs::path path = folder.path() / "notes.txt";
    write_file(path, "a\n");
    NorvoFile file;
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    std::vector<DiffRow> rows = unchangedRows(1);
    // No line was added to this file, so -7 is unknown to it; the first id would have been -2.
    rows.push_back(addedLeft(-7));
    try {
        // The bad id comes after a valid row, so the save has to fail cleanly even with part of
        // the text already dealt with.
        file.buildSavedText(rows, RowFlags::LeftEdited);
        FAIL() << "saved";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid extra line ID: -7");
    }
    EXPECT_EQ(filesIn(folder.path()), 1u) << "no half-written numbered file stays";
    EXPECT_EQ(read_file(path), "a\n");
}

// A row holds the left line, the right line and its flags, and the flag passed to the save chooses
// which of the two numbers is read.
TEST(NorvoFileTest, TheRowsOfTheSavedSideOnly) {
    TempFolder folder;
    const fs::path path = folder.path() / "right.txt";
    write_file(path, "r0\nr1\nr2\n");
    NorvoFile file;
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    const int32_t id = file.addExtraLine("copied");
    // The left side's lines are other numbers; rows without a right line are skipped.
    const std::vector<DiffRow> rows = {
        {0, 0, 0}, {1, -1, RowFlags::Different}, {5, id, RowFlags::RightEdited}, {2, 1, 0}, {3, 2, 0}};
    // Traced by the right numbers: 0 writes r0, -1 writes nothing, the id writes "copied", then 1
    // and 2 write r1 and r2. The left number 5 names no line of this three-line file, so reading
    // the wrong side would show.
    ASSERT_TRUE(save(file, rows, RowFlags::RightEdited));
    EXPECT_EQ(read_file(path), "r0\ncopied\nr1\nr2\n");
}

// Without the extra line end the added line would run on from the last one: "a\nb" with "c" added
// would become "a\nbc\n".
TEST(NorvoFileTest, AnUnterminatedLastLineGetsALineEndBeforeAnAddedLine) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string saved;
        std::vector<std::string> reloaded;
    };
    // The line end put in matches the file's own, in its own encoding, so in UTF-16 it takes two
    // bytes. The one-line file has none to copy and gets LF.
    const Case cases[] = {
        {"LF", "a\nb", "a\nb\nc\n", {"a", "b", "c"}},
        {"CR LF", "a\r\nb", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"UTF-16LE",
         encode("a\nb", TextEncoding::Utf16LE, true),
         encode("a\nb\nc\n", TextEncoding::Utf16LE, true),
         {"a", "b", "c"}},
        {"UTF-8 with mark, one line",
         "\xEF\xBB\xBF"
         "b",
         "\xEF\xBB\xBF"
         "b\nc\n",
         {"b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = folder.path() / "open.txt";
        write_file(path, c.bytes);
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        // An unedited save comes first, to show that the missing line end is supplied only when a
        // line follows it.
        ASSERT_TRUE(save(file, unchangedRows(file.lineCount())));
        EXPECT_EQ(read_file(path), c.bytes) << "without edits nothing is added";

        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        std::vector<DiffRow> rows = unchangedRows(file.lineCount());
        rows.push_back(addedLeft(file.addExtraLine("c")));
        ASSERT_TRUE(save(file, rows));
        EXPECT_EQ(read_file(path), c.saved);
        // A fresh object reads the result back, which proves that "c" is a line of its own and
        // that the byte order mark did not end up in the text of the first line.
        NorvoFile reloaded;
        ASSERT_TRUE(reloaded.load(path, CompareSettings{}, nullptr));
        EXPECT_EQ(rowTexts(reloaded), c.reloaded);
    }
}

// Text typed by the user may hold characters the file's code page lacks. A file of pure ASCII can
// move to UTF-8, while one with other code-page bytes has to refuse the save, because its copied
// lines would be misread as UTF-8.
TEST(NorvoFileTest, AnsiFilesNeverTurnCharactersIntoQuestionMarks) {
    // The ANSI code page of the machine decides which characters fit: byte E9 is the letter é in
    // 1252 but may be something else elsewhere.
    if (!ansi_is_windows_1252())
        GTEST_SKIP() << "the cases below are for the code page 1252";
    // The UTF-8 bytes of U+4E2D, a character that code page 1252 does not have.
    const std::string chinese = "\xE4\xB8\xAD";
    {
        SCOPED_TRACE("pure ASCII becomes UTF-8");
        TempFolder folder;
        const fs::path path = folder.path() / "ascii.txt";
        write_file(path, "one\ntwo\n");
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        // ASCII bytes are the same in the code page and in UTF-8, so the lines copied from the
        // file stay valid when the encoding changes.
        ASSERT_EQ(file.encodingInfo()->encoding, TextEncoding::Ansi);
        std::vector<DiffRow> rows = unchangedRows(2);
        rows.push_back(addedLeft(file.addExtraLine(chinese)));
        ASSERT_TRUE(save(file, rows));
        EXPECT_EQ(read_file(path), "one\ntwo\n" + chinese + "\n");
        NorvoFile reloaded;
        ASSERT_TRUE(reloaded.load(path, CompareSettings{}, nullptr));
        EXPECT_EQ(reloaded.encodingInfo()->encoding, TextEncoding::Utf8);
        // The switch to UTF-8 puts no mark in front, so the file's first bytes stay as they were.
        EXPECT_FALSE(reloaded.encodingInfo()->hasByteOrderMark);
        EXPECT_EQ(reloaded.rowText(2), chinese);
    }
    {
        SCOPED_TRACE("code-page bytes cannot change encoding");
        TempFolder folder;
        const fs::path path = folder.path() / "latin.txt";
        // E9 followed by a line feed is not valid UTF-8, so this file can only be read by its code
        // page.
        write_file(path, "caf\xE9\n");
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        std::vector<DiffRow> rows = unchangedRows(1);
        rows.push_back(addedLeft(file.addExtraLine(chinese)));
        try {
            file.buildSavedText(rows, RowFlags::LeftEdited);
            FAIL() << "saved";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Line 2"), std::string::npos) << e.what();
        }
        EXPECT_EQ(filesIn(folder.path()), 1u) << "no numbered file";
        EXPECT_EQ(read_file(path), "caf\xE9\n");

        // The same rows work once the last one holds é, whose two UTF-8 bytes C3 A9 become the
        // single byte E9. The refused line is still stored in the file, but no row names it, so it
        // isn't written.
        rows.back() = addedLeft(file.addExtraLine("\xC3\xA9"));
        ASSERT_TRUE(save(file, rows));
        EXPECT_EQ(read_file(path), "caf\xE9\n\xE9\n");
    }
}

// Replacing the first line is the critical case, as the mark stands right before it in the file
// and could be dropped with it or written twice.
TEST(NorvoFileTest, SavedFilesKeepTheirMarkOnce) {
    // The mark here only labels the trace; the bytes expected come from encode.
    struct Case {
        TextEncoding encoding;
        std::string mark;
    };
    const Case cases[] = {
        {TextEncoding::Utf8, "\xEF\xBB\xBF"},
        {TextEncoding::Utf16LE, "\xFF\xFE"},
        {TextEncoding::Utf16BE, "\xFE\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        TempFolder folder;
        const fs::path path = folder.path() / "marked.txt";
        write_file(path, encode("x\ny\n", c.encoding, true));
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        // Line 0 replaced: the copy starts after the mark, and the output has its own.
        std::vector<DiffRow> rows = {addedLeft(file.addExtraLine("w")), {1, 1, 0}};
        ASSERT_TRUE(save(file, rows));
        // The whole file is compared, so a missing mark and a doubled one both fail. For UTF-8 it
        // must be EF BB BF and then "w\ny\n".
        EXPECT_EQ(read_file(path), encode("w\ny\n", c.encoding, true));
    }
}

// The full course of a save with a backup: the new text goes to a numbered file, the old text ends
// up as .BAK, and the numbered file takes the original's name.
TEST(NorvoFileTest, BackupReplacesAReadOnlyOldBackup) {
    TempFolder folder;
    const fs::path path = folder.path() / "notes.txt";
    const fs::path bak = folder.path() / "notes.txt.BAK";
    write_file(path, "old\n");
    write_file(bak, "older\n");
    // Windows refuses to replace or delete a read-only file through the ordinary calls, so the
    // save has to deal with the attribute before the new backup can take this name.
    ASSERT_TRUE(SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_READONLY));

    NorvoFile file;
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    const std::vector<DiffRow> rows = oneLineAdded(file);
    std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
    ASSERT_TRUE(written);
    // The number replaces the extension, while .BAK is added after it: notes.txt gives notes.000
    // and notes.txt.BAK.
    EXPECT_EQ(written->path(), folder.path() / "notes.000");
    EXPECT_EQ(file.commitSave(*written, true), SaveCommit::Saved);
    EXPECT_EQ(read_file(path), "old\nnew\n");
    EXPECT_EQ(read_file(bak), "old\n");
    EXPECT_FALSE(fs::exists(folder.path() / "notes.000"));
    // If the object still remembered the file it had loaded, its own save would look like a change
    // made by another program.
    EXPECT_EQ(file.checkChanged(), ChangeCheck::Unchanged) << "the snapshot follows the saved file";
    // Lines can still be read through the object after the file beneath it was replaced.
    EXPECT_EQ(file.rowText(0), "old");
}

// What the system says to anyone putting another file in the place of this
// one, or opening it to delete it.
std::vector<std::string> refusalsOfReplacing(const fs::path& path) {
    // Finds the reasons by trying both operations, since the save may be stopped at either and the
    // system can word them differently; callers accept any reason collected. The path must already
    // be held or otherwise protected: if the rename succeeds, the probe really replaces the file.
    std::vector<std::string> reasons;
    const fs::path probe = path.parent_path() / "probe.tmp";
    write_file(probe, "probe");
    // The error is read right after the failed call, because the next system call may overwrite
    // it.
    if (!MoveFileExW(probe.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        reasons.push_back(WinError::fromLastError().message);
    // Clears away the probe when the rename was refused; after a successful rename the name no
    // longer exists and the call has no effect.
    DeleteFileW(probe.c_str());
    // Asking for DELETE access while sharing everything means that a sharing refusal comes from
    // the other handle's own terms. The open alone deletes nothing.
    HANDLE file = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        reasons.push_back(WinError::fromLastError().message);
    else
        CloseHandle(file);
    return reasons;
}

std::vector<std::wstring> namesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().wstring());
    // The order of a directory iteration is unspecified. Sorted, the digits come before letters,
    // so callers list notes.000 before notes.txt, and that before notes.txt.BAK.
    std::sort(names.begin(), names.end());
    return names;
}

// The old backup exists in both runs, so both expect the same message, the same files and the same
// old backup, whether or not the save was asked to make a new one.
TEST(NorvoFileTest, ARenameBlockedByAnOpenHandleFailsAndKeepsTheOriginalAndItsOldBackup) {
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "with backup" : "without backup");
        TempFolder folder;
        const fs::path path = folder.path() / "held.txt";
        const fs::path bak = folder.path() / "held.txt.BAK";
        write_file(path, "original\n");
        write_file(bak, "older\n");
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        std::vector<DiffRow> rows = unchangedRows(1);
        rows.push_back(addedLeft(file.addExtraLine("edit")));
        // The new text is written before the file is held, so that only commitSave meets the
        // obstacle.
        std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
        ASSERT_TRUE(written);

        // Another program holds the file without letting it be renamed or deleted.
        HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // Asked while the handle is still open: afterwards nothing would be refused, and the probe
        // would replace the file under test.
        const std::vector<std::string> reasons = refusalsOfReplacing(path);

        const SaveCommit result = file.commitSave(*written, backup);
        // Closed before the checks, so that a check that ends the test early can't leave the file
        // held.
        CloseHandle(held);
        EXPECT_EQ(result, SaveCommit::RenameFailed);
        // The step that failed, its files, the system's reason and what it left.
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
            return file.lastSaveFailure() ==
                   fmt::format(
                       "The new text\n{}\ncould not replace\n{}\n\n{}\n\nheld.txt and its backup "
                       "held.txt.BAK are unchanged.",
                       str::path_to_utf8(written->path()), str::path_to_utf8(path), reason);
        })) << file.lastSaveFailure();
        EXPECT_EQ(read_file(path), "original\n");
        EXPECT_TRUE(fs::exists(written->path())) << "the written file stays for another try";
        EXPECT_EQ(read_file(bak), "older\n") << "the old backup stays";
        // A backup can be made as a hard link, which has the same file index as the file. An equal
        // index here would mean that .BAK had become another name for the current text and the
        // older text was lost.
        EXPECT_NE(testing_support::file_index_of(bak), testing_support::file_index_of(path))
            << "the backup is no second name of the file";
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"held.000", L"held.txt", L"held.txt.BAK"}))
            << "no backup made for the failed save stays";
    }
}

// A new text that cannot take the file's place (the file made immutable, or
// read-only since it was compared) names the step that failed, both files
// and the system's reason, and says what it left: the file and its old
// backup as they were, and the backup made for the save removed, or where it
// stays when it cannot be. A read-only file is refused as Windows refuses
// it, also where the system would replace it (Wine would).
TEST(NorvoFileTest, ANewTextThatCannotReplaceTheFileSaysWhatItLeft) {
    struct Case {
        const char* what;
        bool backup;
        bool oldBackup;
        bool unusedBackupHeld;
        bool readOnly;     // made read-only, rather than refusing the replacing rename
        const char* left;  // the closing paragraph
        std::vector<std::wstring> names;
    };
    // The new text takes notes.000, so the backup made for the save gets the next number,
    // notes.001. It shows up in the expected names only where its removal is refused as well.
    const Case cases[] = {
        {"with a backup",
         true,
         true,
         false,
         false,
         "notes.txt and its backup notes.txt.BAK are unchanged.",
         {L"notes.000", L"notes.txt", L"notes.txt.BAK"}},
        {"with a backup that cannot be removed again",
         true,
         true,
         true,
         false,
         "notes.txt and its backup notes.txt.BAK are unchanged. The backup made for this save stays as notes.001 "
         "until the next save removes it.",
         {L"notes.000", L"notes.001", L"notes.txt", L"notes.txt.BAK"}},
        {"without a backup", false, false, false, false, "notes.txt is unchanged.", {L"notes.000", L"notes.txt"}},
        {"read-only, with a backup",
         true,
         true,
         false,
         true,
         "notes.txt and its backup notes.txt.BAK are unchanged.",
         {L"notes.000", L"notes.txt", L"notes.txt.BAK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, "old\n");
        if (c.oldBackup)
            write_file(folder.path() / "notes.txt.BAK", "older\n");
        // Declared before the NorvoFile, which is given a pointer to it, so that it is destroyed
        // after it.
        SaveStepFileSystem steps;
        // In the read-only case the replacement is not set to fail, so the refusal has to come
        // from the file's own attribute.
        if (!c.readOnly)
            steps.refuseReplace = ERROR_ACCESS_DENIED;
        if (c.unusedBackupHeld)
            steps.refuseRemoval = folder.path() / "notes.001";
        NorvoFile file;
        file.setFileSystem(&steps);
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        const std::vector<DiffRow> rows = oneLineAdded(file);
        std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
        ASSERT_TRUE(written);
        // Set after the text was built, as when another program changes the attribute between the
        // comparison and the save.
        if (c.readOnly) {
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        EXPECT_EQ(file.commitSave(*written, c.backup), SaveCommit::RenameFailed);
        const std::string denied = WinError::fromCode(ERROR_ACCESS_DENIED).message;
        // The read-only case adds its own sentence to the system's reason, since "access denied"
        // alone would not tell the user what to change.
        EXPECT_EQ(file.lastSaveFailure(),
                  fmt::format("The new text\n{}\ncould not replace\n{}\n\n{}\n\n{}",
                              str::path_to_utf8(folder.path() / "notes.000"), str::path_to_utf8(path),
                              c.readOnly ? denied + " The file is read-only." : denied, c.left));
        // The numbered file outlives its TextItem: notes.000 is still among the names expected
        // below.
        written.reset();
        // A refused save must leave the attribute as it found it, set or clear.
        EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY,
                  c.readOnly ? static_cast<DWORD>(FILE_ATTRIBUTE_READONLY) : 0u);
        // The attribute is taken off once it has been checked, as it would keep the file from
        // being deleted.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(read_file(path), "old\n");
        if (c.oldBackup) {
            EXPECT_EQ(read_file(folder.path() / "notes.txt.BAK"), "older\n");
        }
        EXPECT_EQ(namesIn(folder.path()), c.names);
    }
}

// A backup that cannot be made says why in the system's words, and one that
// cannot take the .BAK name after the file was saved says where it is.
TEST(NorvoFileTest, ABackupThatCannotBeMadeSaysWhyAndOneThatCannotBeNamedSaysWhereItIs) {
    // The first two obstacles strike before the file is replaced and stop the save. The third
    // strikes after it, when the new text is already in place, so the save still counts as done.
    enum class Obstacle { OldBackupHeld, NoLinkNorCopy, NameRefused };
    struct Case {
        const char* what;
        Obstacle obstacle;
        SaveCommit result;
        std::vector<std::wstring> names;  // in the folder afterwards
    };
    const Case cases[] = {
        {"the old backup is held by another program",
         Obstacle::OldBackupHeld,
         SaveCommit::BackupFailed,
         {L"notes.000", L"notes.txt", L"notes.txt.BAK"}},
        {"neither a link nor a copy can be made",
         Obstacle::NoLinkNorCopy,
         SaveCommit::BackupFailed,
         {L"notes.000", L"notes.txt", L"notes.txt.BAK"}},
        // The old .BAK is removed to make way, and the rename still fails.
        {"the backup cannot take the .BAK name",
         Obstacle::NameRefused,
         SaveCommit::Saved,
         {L"notes.001", L"notes.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        const fs::path bak = folder.path() / "notes.txt.BAK";
        write_file(path, "old\n");
        write_file(bak, "older\n");
        SaveStepFileSystem steps;
        // Both have to be refused, because a copy is the fallback where a hard link can't be made.
        steps.refuseLinks = steps.refuseCopies = c.obstacle == Obstacle::NoLinkNorCopy;
        if (c.obstacle == Obstacle::NameRefused)
            steps.refuseRenamesTo = bak;
        NorvoFile file;
        file.setFileSystem(&steps);
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        const std::vector<DiffRow> rows = oneLineAdded(file);
        std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
        ASSERT_TRUE(written);
        // Filled with what the system may say: for the held backup by trying it out, for the other
        // two from the error code that the substituted file system is expected to report.
        std::vector<std::string> reasons;
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.obstacle == Obstacle::OldBackupHeld) {
            // The handle shares reading and writing but not deletion, so the old .BAK can't be
            // renamed, replaced or removed while it is open.
            held = CreateFileW(bak.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
            reasons = refusalsOfReplacing(bak);
        } else {
            reasons = {WinError::fromCode(c.obstacle == Obstacle::NoLinkNorCopy ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED)
                           .message};
        }

        const SaveCommit result = file.commitSave(*written, true);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(result, c.result);
        // Lists backups that stayed under a numbered name, so it must be empty when the save was
        // stopped and no backup was left behind.
        const std::vector<KeptBackup> kept = file.keptBackups();
        if (c.result == SaveCommit::BackupFailed) {
            // For a failed backup the text is the system's bare reason, without the paragraphs on
            // files that a failed replacement gets.
            EXPECT_NE(std::find(reasons.begin(), reasons.end(), file.lastSaveFailure()), reasons.end())
                << "the system's reason: " << file.lastSaveFailure();
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(read_file(path), "old\n");
            EXPECT_EQ(read_file(bak), "older\n");
        } else {
            // The save succeeded, so there is no failure text; the misplaced backup is reported
            // through keptBackups alone.
            EXPECT_EQ(file.lastSaveFailure(), "");
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].name, folder.path() / "notes.001");
            EXPECT_EQ(kept[0].reason, reasons[0]);
            // This backup was made by the save just finished, not found as a leftover of an
            // earlier one.
            EXPECT_FALSE(kept[0].fromInterruptedSave);
            EXPECT_EQ(read_file(path), "old\nnew\n");
            EXPECT_EQ(read_file(kept[0].name), "old\n") << "the backup is where the save says it is";
        }
        written.reset();
        EXPECT_EQ(namesIn(folder.path()), c.names);
    }
}

// A new text that cannot be made or written beside the file says why: the
// numbered file it was for, and the system's reason, and what it left.
// Nothing of it stays, and the file is as it was. A volume that fills up
// takes part of a write and says nothing (Wine's does): the rest is written
// again, and the system then gives its reason.
TEST(NorvoFileTest, ANewTextThatCannotBeMadeOrWrittenSaysWhereAndWhy) {
    // The obstacles follow the order of the work: making the file, writing the mark and the lines,
    // and flushing them to disk.
    enum class Obstacle { WritesRefused, VolumeFills, FlushRefused, FolderFrozen };
    struct Case {
        const char* what;
        std::string bytes;
        Obstacle obstacle;
        const char* failure;  // {0} the numbered file, {1} the system's reason
    };
    // The two templates differ in what was left: a file that could not be made needs no removal,
    // while one that was partly written is reported as removed.
    const char* notMade = "The file for the new text could not be made:\n{0}\n\n{1}\n\nnotes.txt is unchanged.";
    const char* notWritten =
        "The new text could not be written to:\n{0}\n\n{1}\n\nnotes.000 was removed. notes.txt is unchanged.";
    // A file with a mark has it written first, so the same obstacle strikes at the mark in those
    // cases and at the lines in the others.
    const Case cases[] = {
        {"its mark cannot be written", "\xEF\xBB\xBFold\n", Obstacle::WritesRefused, notWritten},
        {"its lines cannot be written", "old\n", Obstacle::WritesRefused, notWritten},
        {"the volume fills up in its lines", "old\n", Obstacle::VolumeFills, notWritten},
        {"the volume fills up in its mark", "\xEF\xBB\xBFold\n", Obstacle::VolumeFills, notWritten},
        {"its bytes cannot reach the disk", "old\n", Obstacle::FlushRefused, notWritten},
        // As the folder of a read-only share.
        {"the folder takes no new file", "old\n", Obstacle::FolderFrozen, notMade},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, c.bytes);
        WatchedNorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        const std::vector<DiffRow> rows = oneLineAdded(file);
        // Declared after the folder, so on an early return the folder is released before the
        // TempFolder itself is destroyed.
        std::optional<FrozenFolder> frozen;
        std::string reason;
        if (c.obstacle == Obstacle::WritesRefused) {
            file.refusals.write = ERROR_DISK_FULL;
            reason = WinError::fromCode(ERROR_DISK_FULL).message;
        } else if (c.obstacle == Obstacle::VolumeFills) {
            // Two bytes are too few for the three-byte mark and for the four bytes of "old\n", so
            // in both cases the write stops partway.
            file.refusals.freeBytes = 2;
            reason = WinError::fromCode(ERROR_DISK_FULL).message;
        } else if (c.obstacle == Obstacle::FlushRefused) {
            // The writes themselves are accepted here, and the loss shows only at the flush. A
            // save that ignored the flush would go on to replace a good file with a text that may
            // not be on the disk.
            file.refusals.flush = ERROR_NETNAME_DELETED;
            reason = WinError::fromCode(ERROR_NETNAME_DELETED).message;
        } else {
            frozen.emplace(folder.path());
            // Skipping leaves the whole test, not just this case. The frozen folder is the last
            // case, so the others have already run.
            if (!frozen->frozen())
                GTEST_SKIP() << "the host cannot make the folder refuse new files";
            reason = frozen->refusal();
        }
        // Failures of the disk come back as null with a text to show, unlike an unknown id or a
        // character that doesn't fit, which throw.
        EXPECT_EQ(file.buildSavedText(rows, RowFlags::LeftEdited), nullptr);
        // The template is chosen at run time, so fmt can't check it while compiling and needs
        // fmt::runtime.
        EXPECT_EQ(file.lastSaveFailure(),
                  fmt::format(fmt::runtime(c.failure), str::path_to_utf8(folder.path() / "notes.000"), reason));
        // Ends the freeze once the message has been checked, before the folder is listed and
        // cleaned up.
        frozen.reset();
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"notes.txt"}) << "nothing of the new text stays";
        EXPECT_EQ(read_file(path), c.bytes);
    }
}

// A file whose reads fail as they do where another program has locked part
// of it: what the new text copies of it cannot be read.
class LockedRangeNorvoFile final : public NorvoFile {
public:
    // Fails without touching either file. failedEnd says that the source could not be read, which
    // decides the wording and the file named, and the last error supplies the reason, so it is set
    // right before returning.
    bool copyRange(TextFile&, int64_t, int64_t, BaseFile::CopyEnd& failedEnd) override {
        failedEnd = BaseFile::CopyEnd::Source;
        SetLastError(ERROR_LOCK_VIOLATION);
        return false;
    }
};

// A file that cannot be read while it is saved: the box's first line says
// that reading the file failed, for the new text or for its backup, and
// names it, not the numbered file being written. Nothing of the save stays.
TEST(NorvoFileTest, AFileThatCannotBeReadForTheSaveSaysSoAndNamesIt) {
    {
        SCOPED_TRACE("the new text");
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, "old\n");
        LockedRangeNorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        const std::vector<DiffRow> rows = oneLineAdded(file);
        EXPECT_EQ(file.buildSavedText(rows, RowFlags::LeftEdited), nullptr);
        // The file named is notes.txt, the one being read; notes.000 appears only as the file that
        // was removed.
        EXPECT_EQ(file.lastSaveFailure(),
                  fmt::format("The file could not be read for the new text:\n{}\n\n{}\n\nnotes.000 was removed. "
                              "notes.txt is unchanged.",
                              str::path_to_utf8(path), WinError::fromCode(ERROR_LOCK_VIOLATION).message));
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"notes.txt"}) << "nothing of the save stays";
    }
    {
        // The system gives no reason for a file that ends early: the box
        // says what happened instead.
        SCOPED_TRACE("the new text, from a file cut short since it was compared");
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, "old\n");
        NorvoFile file;
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        {
            // Shares everything, so that it can be opened beside any handle the loaded file keeps.
            // It closes at the end of this block, before the save starts.
            const FileHandle other(CreateFileW(path.c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(other);
            LARGE_INTEGER end{};
            // Cuts the four bytes "old\n" down to "ol", so the line recorded when the file was
            // loaded now reaches past the end.
            end.QuadPart = 2;
            ASSERT_TRUE(SetFilePointerEx(other.get(), end, nullptr, FILE_BEGIN));
            ASSERT_TRUE(SetEndOfFile(other.get()));
        }
        const std::vector<DiffRow> rows = oneLineAdded(file);
        EXPECT_EQ(file.buildSavedText(rows, RowFlags::LeftEdited), nullptr);
        // Reading at the end of a file succeeds with zero bytes and sets no error, so the save has
        // to notice the shortfall itself.
        EXPECT_EQ(file.lastSaveFailure(),
                  fmt::format("The file could not be read for the new text:\n{}\n\nIt ends before the lines "
                              "compared: it was changed since.\n\nnotes.000 was removed. notes.txt is unchanged.",
                              str::path_to_utf8(path)));
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"notes.txt"}) << "nothing of the save stays";
    }
    {
        SCOPED_TRACE("its backup, copied where no link can be made");
        TempFolder folder;
        const fs::path path = folder.path() / "notes.txt";
        write_file(path, "old\n");
        SaveStepFileSystem files;
        // With links refused, the backup has to be made by reading the file, which is the step
        // this case blocks.
        files.refuseLinks = true;
        NorvoFile file;
        file.setFileSystem(&files);
        ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
        const std::vector<DiffRow> rows = oneLineAdded(file);
        std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
        ASSERT_TRUE(written);
        // Another program takes the file as the copy begins and lets nobody
        // read it.
        FileHandle held;
        // Runs inside commitSave, after the new text was written, and holds the file through the
        // variable outside. Reading is left out of the shared rights, so the copy fails with a
        // sharing violation.
        files.beforeCopy = [&] {
            held.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        };
        EXPECT_EQ(file.commitSave(*written, true), SaveCommit::BackupFailed);
        // Proves that the hook ran and got the file; otherwise the failed backup could have had
        // some other cause.
        EXPECT_TRUE(held);
        // Let go before the file is read back below, which the handle would prevent.
        held.reset();
        EXPECT_EQ(file.lastSaveFailure(),
                  fmt::format("The file could not be read for its backup:\n{}\n\n{}", str::path_to_utf8(path),
                              WinError::fromCode(ERROR_SHARING_VIOLATION).message));
        // The new text stays for a save without a backup; no copy does.
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"notes.000", L"notes.txt"}));
        EXPECT_EQ(read_file(path), "old\n");
    }
}

// Finding a free name and making the file are two steps, and another program can come between
// them. Making it must therefore fail on an existing name and go on to the next number, here from
// notes.000 to notes.001.
TEST(NorvoFileTest, ANumberedNameTakenAfterItWasFoundFreeIsNeverWrittenOver) {
    TempFolder folder;
    const fs::path path = folder.path() / "notes.txt";
    write_file(path, "old\n");
    SaveStepFileSystem steps;
    // Another program makes a file under the first name the save tries,
    // right before the save makes it.
    bool taken = false;
    // Only the first name is taken. Without the flag the hook would occupy every name just before
    // it was tried, and no number would be left for the save.
    steps.beforeNameMade = [&](const fs::path& name) {
        if (!taken)
            write_file(name, "theirs\n");
        taken = true;
    };
    NorvoFile file;
    file.setFileSystem(&steps);
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    const std::vector<DiffRow> rows = oneLineAdded(file);
    std::unique_ptr<TextItem> written = file.buildSavedText(rows, RowFlags::LeftEdited);
    ASSERT_TRUE(written);
    // The other program's file keeps its content, and the save uses its own file under the next
    // number.
    EXPECT_EQ(read_file(folder.path() / "notes.000"), "theirs\n");
    EXPECT_EQ(written->path(), folder.path() / "notes.001");
    EXPECT_EQ(read_file(written->path()), "old\nnew\n");
}

// A read-only file can still be loaded and compared; isWritable is what tells a caller that it
// can't be saved in place. The file is loaded again after the attribute changes, so both answers
// are checked right after a load.
TEST(NorvoFileTest, AReadOnlyFileIsNotWritable) {
    TempFolder folder;
    const fs::path path = folder.path() / "locked.txt";
    write_file(path, "x\n");
    NorvoFile file;
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    EXPECT_TRUE(file.isWritable());
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(file.load(path, CompareSettings{}, nullptr));
    EXPECT_FALSE(file.isWritable());
}

}  // namespace
