/*
 * Exercises ini settings storage on real files in temporary folders. The storage tests either
 * write raw ini text and read it through getString, getInt and readSection, or store values with
 * putString and putInt and read them back by both routes. The path tests follow a UTF-8 path to
 * the form given to the ANSI functions, and skip the cases that need code page 1252 where another
 * one is active. The last tests cover the mutex name derived from a path and IniLock, which waits
 * on that mutex; they need second threads, since a Windows mutex lets its owning thread in again.
 */
#include "platform/windows/profile_storage_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/code_page.h"
#include "support/temp_folder.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

using testing_support::TempFolder;
using testing_support::ansi_is_windows_1252;
using testing_support::read_file;
using testing_support::write_file;

class ProfileStorageTest : public testing::Test {
protected:
    void SetUp() override { storage.setPath(ini); }
    // Bypasses ProfileStorage, so a test decides the exact bytes that are read. The section header
    // is put in front; the caller supplies the key lines with their line ends.
    void writeIni(const std::string& lines) { write_file(folder.path() / L"corvanta.ini", "[NORVO]\r\n" + lines); }

    // Must stay declared before ini, whose initializer asks it for a path.
    TempFolder folder;
    std::string ini = folder.file("corvanta.ini");
    ProfileStorage storage{"NORVO"};
};

struct StoredValue {
    const char* line;      // the value as the file holds it
    const char* expected;  // as both getString and readSection deliver it
};

class ProfileStorageValues : public ProfileStorageTest, public testing::WithParamInterface<StoredValue> {};

TEST_P(ProfileStorageValues, GetStringAndReadSectionDeliverTheSameText) {
    writeIni(std::string("Key=") + GetParam().line + "\r\n");
    std::string value = "default";
    EXPECT_TRUE(storage.getString("Key", value));
    EXPECT_EQ(value, GetParam().expected);
    const IniSection section = storage.readSection();
    // The file spells it "Key"; finding it as "key" and "KEY" shows that lookups in the section
    // ignore case.
    ASSERT_EQ(section.count("key"), 1u);
    EXPECT_EQ(section.at("KEY"), GetParam().expected);
}

// One pair of equal quotes around the whole value is stripped, and blanks inside it stay. A lone
// quote or an unequal pair is text. Blanks outside quotes are trimmed, and the first equals sign
// alone splits the line, so "a=b" survives as a value. In the last case the quotes enclose just
// the argument, not the whole value, so they stay.
INSTANTIATE_TEST_SUITE_P(Table, ProfileStorageValues, testing::Values(
    StoredValue{"\"quoted\"", "quoted"},
    StoredValue{"'apostrophes'", "apostrophes"},
    StoredValue{"\"", "\""},
    StoredValue{"'", "'"},
    StoredValue{"\"mixed'", "\"mixed'"},
    StoredValue{"\"  inner blanks  \"", "  inner blanks  "},
    StoredValue{"  padded \t", "padded"},
    StoredValue{"a=b", "a=b"},
    StoredValue{"C:\\Program Files\\x.exe \"%1\"", "C:\\Program Files\\x.exe \"%1\""}));

TEST_F(ProfileStorageTest, EmptyOrMissingKeyLeavesTheValue) {
    writeIni("Empty=\r\n");
    std::string value = "kept";
    // An empty value counts as not found: false is returned and the caller's text is left alone.
    EXPECT_FALSE(storage.getString("Empty", value));
    EXPECT_EQ(value, "kept");
    // A missing key delivers the default, which is the value held.
    storage.getString("Missing", value);
    EXPECT_EQ(value, "kept");
    std::string empty;
    // With an empty default the missing key yields empty text, which again gives false.
    EXPECT_FALSE(storage.getString("Missing", empty));
    EXPECT_EQ(storage.getInt("Missing", -7), -7);

    const IniSection section = storage.readSection();
    // Unlike getString, readSection tells an empty key from a missing one: the entry exists and
    // holds empty text.
    ASSERT_EQ(section.count("Empty"), 1u);
    EXPECT_EQ(section.at("Empty"), "");
}

class ProfileStorageLongValues : public ProfileStorageTest, public testing::WithParamInterface<size_t> {
protected:
    // Builds text from numbered pieces, the first being "C:\tools\convert0 " with 18 characters,
    // so a lost or repeated stretch shows up in the comparison. The cut to length can fall on a
    // blank, which reading would trim; the final 'z' prevents that.
    static std::string longText(size_t length) {
        std::string text;
        for (size_t i = 0; text.size() < length; ++i)
            text += "C:\\tools\\convert" + std::to_string(i) + " ";
        text.resize(length);
        text.back() = 'z';
        return text;
    }
};

// A long path or converter command must never come back cut short.
TEST_P(ProfileStorageLongValues, ArriveWhole) {
    const std::string stored = longText(GetParam());
    writeIni("Before=1\r\nLong=" + stored + "\r\nAfter=2\r\n");
    std::string value;
    EXPECT_TRUE(storage.getString("Long", value));
    EXPECT_EQ(value.size(), stored.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which run to 20000
    // characters here.
    EXPECT_TRUE(value == stored);
    const IniSection section = storage.readSection();
    EXPECT_EQ(section.at("Long").size(), stored.size());
    EXPECT_TRUE(section.at("Long") == stored);
    // The key behind the long value shows that reading goes on at the right place after it.
    EXPECT_EQ(section.at("After"), "2");

    // Three characters longer than the stored text, so the two cannot be confused; for 511 this
    // writes 514, past the 512 mark as well.
    const std::string written = longText(GetParam() + 3);
    ASSERT_TRUE(storage.putString("Written", written));
    value.clear();
    EXPECT_TRUE(storage.getString("Written", value));
    EXPECT_EQ(value.size(), written.size());
    EXPECT_TRUE(value == written);

    // The default of a missing key comes through the same buffer.
    std::string kept = stored;
    storage.getString("Missing", kept);
    EXPECT_TRUE(kept == stored);
}

// The first three lengths lie one below, at and one above 512, where an off-by-one in a buffer of
// that size would show; 20000 needs far more room.
INSTANTIATE_TEST_SUITE_P(Lengths, ProfileStorageLongValues, testing::Values(511u, 512u, 513u, 600u, 20000u));

TEST_F(ProfileStorageTest, ValuesRoundTripThroughTheFile) {
    // The literal is split after \x9F because the following "e" is a hex digit and would be read
    // as part of the escape.
    const std::string utf8 = "D:\\Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93";
    ASSERT_TRUE(storage.putString("Text", utf8));
    ASSERT_TRUE(storage.putString("Blank", ""));
    ASSERT_TRUE(storage.putInt("Negative", -5));
    ASSERT_TRUE(storage.putInt("Lowest", INT_MIN));
    // 0x164 is 256 + 96 + 4 = 356, the number expected back below.
    ASSERT_TRUE(storage.putInt("Flags", 0x164));
    // Blanks at the ends and quotes around a value are kept: "\\?\C:\src "
    // names another folder than "\\?\C:\src".
    const std::string kept[] = {"\\\\?\\C:\\src ", " lead", "\ttab\t", "\"quoted\"", "'one'"};
    // Reading trims outer blanks and strips one pair of quotes, so these values survive only if
    // putString stores them in a form that allows for it.
    for (size_t i = 0; i < std::size(kept); ++i)
        ASSERT_TRUE(storage.putString(("Kept" + std::to_string(i)).c_str(), kept[i]));

    std::string text;
    EXPECT_TRUE(storage.getString("Text", text));
    EXPECT_EQ(text, utf8);
    EXPECT_EQ(storage.getInt("Negative", 0), -5);
    EXPECT_EQ(storage.getInt("Lowest", 0), INT_MIN);
    EXPECT_EQ(storage.getInt("Flags", 0), 356);

    // Integers are decimal text; an empty value is written, not deleted.
    const IniSection section = storage.readSection();
    EXPECT_EQ(section.at("Negative"), "-5");
    EXPECT_EQ(section.at("Flags"), "356");
    EXPECT_EQ(section.at("Text"), utf8);
    ASSERT_EQ(section.count("Blank"), 1u);
    EXPECT_EQ(section.at("Blank"), "");
    for (size_t i = 0; i < std::size(kept); ++i) {
        const std::string key = "Kept" + std::to_string(i);
        std::string value;
        EXPECT_TRUE(storage.getString(key.c_str(), value));
        EXPECT_EQ(value, kept[i]);
        EXPECT_EQ(section.at(key), kept[i]);
    }
}

TEST_F(ProfileStorageTest, ReadSectionTakesTheFirstOfRepeatedKeysAndSkipsBrokenLines) {
    writeIni("Backup=1\r\n"
             "no equals sign\r\n"
             "=orphan\r\n"
             "  Spaced Key \t=  spaced value \r\n"
             "BACKUP=0\r\n"
             "[Other]\r\n"
             "Foreign=1\r\n");
    const IniSection section = storage.readSection();
    // Two entries remain: the first Backup and "Spaced Key", trimmed on both sides of the equals
    // sign. The later BACKUP is the same key in another case, the lines without an equals sign or
    // without a key are dropped, and [Other] ends the section.
    EXPECT_EQ(section.size(), 2u);
    EXPECT_EQ(section.at("backup"), "1");
    EXPECT_EQ(section.at("Spaced Key"), "spaced value");
    EXPECT_EQ(section.count("Foreign"), 0u);
}

TEST_F(ProfileStorageTest, ReadSectionReadsASectionLargerThanItsFirstBuffer) {
    // The 3000 lines come to 78780 characters: 19 fixed ones per line plus the number twice.
    // Checking the count and the last key catches a section cut off at its end.
    std::string lines;
    for (int i = 0; i < 3000; ++i)
        lines += "Key" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
    writeIni(lines);
    const IniSection section = storage.readSection();
    EXPECT_EQ(section.size(), 3000u);
    EXPECT_EQ(section.at("Key0"), "value number 0");
    EXPECT_EQ(section.at("Key2999"), "value number 2999");
}

TEST_F(ProfileStorageTest, MissingFileReadsAsEmpty) {
    ProfileStorage missing("NORVO");
    missing.setPath(folder.file("absent.ini"));
    EXPECT_TRUE(missing.readSection().empty());
    EXPECT_EQ(missing.getInt("Options", 356), 356);
}

TEST_F(ProfileStorageTest, WriteIntoAMissingFolderFails) {
    ProfileStorage nowhere("NORVO");
    nowhere.setPath(folder.file("missing\\corvanta.ini"));
    EXPECT_FALSE(nowhere.putString("Backup", "0"));
    EXPECT_FALSE(nowhere.putInt("Tabsize", 8));
    // The failed writes must not create the folder on the way.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / L"missing"));
}

// --- The path handed to the ANSI functions ---

TEST(ProfileApiPath, AsciiAndEmptyPathsStayAsTheyAre) {
    for (const std::string path : {"", "C:\\Users\\x\\corvanta.ini", "corvanta.ini"}) {
        int warnings = 0;
        EXPECT_EQ(profile_api_path(path, [&](const std::string&) { ++warnings; }), path);
        EXPECT_EQ(warnings, 0);
    }
}

TEST(WinToAnsi, GivesOnlyExactForms) {
    // These two checks hold in any code page, so they stand before the skip. Empty input gives no
    // value rather than an empty string.
    EXPECT_EQ(win::to_ansi(L"corvanta.ini"), "corvanta.ini");
    EXPECT_EQ(win::to_ansi(L""), std::nullopt);
    if (!ansi_is_windows_1252())
        GTEST_SKIP() << "the cases below are for the code page 1252";
    EXPECT_EQ(win::to_ansi(L"caf\u00e9"), "caf\xE9");
    EXPECT_EQ(win::to_ansi(L"\u03a9mega"), std::nullopt);
    // A best fit ('a' for a-macron) is not an exact form.
    EXPECT_EQ(win::to_ansi(L"\u0101"), std::nullopt);
}

class ProfileApiPathFolders : public testing::Test {
protected:
    void SetUp() override {
        if (!ansi_is_windows_1252())
            GTEST_SKIP() << "needs a single-byte ANSI code page without Greek letters";
    }
    // Writes through the API path and checks that the file landed where the UTF-8 path says.
    static void expectWritesReach(const std::string& utf8Path) {
        // A warning means the path could not be converted, so here it fails the test.
        ProfileStorage storage("NORVO", [](const std::string& message) { ADD_FAILURE() << message; });
        storage.setPath(utf8Path);
        EXPECT_EQ(storage.path(), utf8Path);
        ASSERT_TRUE(storage.putString("Backup", "1"));
        // Reading by the UTF-16 path avoids the converted one: a file written under a wrongly
        // converted name would not be found here.
        EXPECT_EQ(read_file(str::to_utf16(utf8Path)), "[NORVO]\r\nBackup=1\r\n");
    }

    TempFolder folder;
};

TEST_F(ProfileApiPathFolders, PathInTheAnsiCodePageIsConverted) {
    std::filesystem::create_directory(folder.path() / L"caf\u00e9");
    const std::string path = folder.file("caf\xC3\xA9\\corvanta.ini");
    const std::string api = profile_api_path(path);
    EXPECT_NE(api.find("caf\xE9\\corvanta.ini"), std::string::npos) << api;
    expectWritesReach(path);
}

TEST_F(ProfileApiPathFolders, FolderOutsideTheAnsiCodePageIsReachedByItsShortForm) {
    const std::filesystem::path greek = folder.path() / L"\u03a9mega settings";
    std::filesystem::create_directory(greek);
    wchar_t shortForm[520];
    // A volume can have short names turned off, and a short form helps only if it fits the ANSI
    // code page itself.
    if (GetShortPathNameW(greek.c_str(), shortForm, 520) == 0 || !win::to_ansi(shortForm))
        GTEST_SKIP() << "the volume gives no 8.3 names";
    const std::string path = str::path_to_utf8(greek / L"corvanta.ini");
    const std::string api = profile_api_path(path);
    EXPECT_NE(api, path);
    // Only the folder in front is replaced by its short form; the file name stays as given.
    EXPECT_TRUE(api.ends_with("\\corvanta.ini")) << api;
    expectWritesReach(path);
}

TEST_F(ProfileApiPathFolders, NameWithoutAnyAnsiFormWarnsOncePerSetPath) {
    const std::string path = folder.file("\xCE\xA9mega.ini");  // the file name itself is never shortened
    std::vector<std::string> warnings;
    ProfileStorage storage("NORVO", [&](const std::string& message) { warnings.push_back(message); });
    storage.setPath(path);
    // Without a usable form the path is passed on unchanged, and asking for it adds no second
    // warning.
    EXPECT_EQ(storage.apiPath(), path);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "ini path has no ANSI or 8.3 form - settings cannot be saved: " + path);

    storage.setPath(folder.file("corvanta.ini"));
    EXPECT_EQ(warnings.size(), 1u);
}

// --- The mutex ---

TEST(ProfileMutexName, IsTheFoldedFnv1aHashOfTheFullPath) {
    // Both spellings must give this fixed name. Copies of the program that derived different names
    // for one ini file would no longer keep each other out.
    EXPECT_EQ(profile_mutex_name("C:\\Corvanta\\Settings\\corvanta.ini"), "Local\\Corvanta-ini-dd19253e44f8bab7");
    EXPECT_EQ(profile_mutex_name("c:\\CORVANTA\\settings\\CORVANTA.INI"), "Local\\Corvanta-ini-dd19253e44f8bab7");
    // Only ASCII letters are folded.
    EXPECT_NE(profile_mutex_name("C:\\\xC4.ini"), profile_mutex_name("C:\\\xE4.ini"));
}

TEST(ProfileMutexName, RelativeAndAbsoluteSpellingsShareOneName) {
    TempFolder folder;
    wchar_t previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    // The current folder belongs to the whole process, so it is set back before any check that
    // could end the test, and before the temporary folder is removed.
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    const std::string relative = profile_mutex_name("corvanta.ini");
    // The folder "sub" is not created; the name has to resolve without it.
    const std::string dotted = profile_mutex_name(".\\sub\\..\\corvanta.ini");
    SetCurrentDirectoryW(previous);
    std::string absolute = folder.file("corvanta.ini");
    EXPECT_EQ(relative, profile_mutex_name(absolute));
    EXPECT_EQ(dotted, relative);
    str::to_upper_ascii(absolute);
    EXPECT_EQ(relative, profile_mutex_name(absolute));
}

// Holds the lock of a path on another thread: the mutex belongs to a thread,
// so the waiting side must be a different one.
class LockHolder {
public:
    // Returns once the attempt to lock has ended, so owned() then has its final value. The lock
    // lives inside the thread's function and is therefore released by the thread that took it.
    explicit LockHolder(std::string apiPath) {
        HANDLE acquired = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, apiPath, acquired] {
            IniLock lock(apiPath, 5000);
            // Written before the event is set and read after the constructor has waited for it;
            // this order makes a plain bool enough.
            owned_ = lock.owned();
            SetEvent(acquired);
            WaitForSingleObject(release_, INFINITE);
        });
        WaitForSingleObject(acquired, INFINITE);
        CloseHandle(acquired);
    }
    ~LockHolder() {
        // The thread waits on release_, so it must have been joined before that handle is closed.
        release();
        CloseHandle(release_);
    }
    void release() {
        // After the first call the thread is no longer joinable, so the destructor can follow an
        // explicit release. Joining also means the lock is gone when this returns.
        if (thread_.joinable()) {
            SetEvent(release_);
            thread_.join();
        }
    }
    bool owned() const { return owned_; }

private:
    HANDLE release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool owned_ = false;
    std::thread thread_;
};

TEST(IniLock, KeepsOtherSpellingsOfThePathOutUntilReleased) {
    TempFolder folder;
    const std::string path = folder.file("corvanta.ini");
    std::string otherSpelling = path;
    str::to_upper_ascii(otherSpelling);

    LockHolder holder(path);
    ASSERT_TRUE(holder.owned());
    {
        // The holder keeps the lock throughout, so this wait runs its 50 ms and ends without
        // ownership.
        IniLock waiting(otherSpelling, 50);
        EXPECT_FALSE(waiting.owned());
    }
    holder.release();
    IniLock after(otherSpelling, 5000);
    EXPECT_TRUE(after.owned());
}

TEST(IniLock, ReleasesAtTheEndOfItsScope) {
    TempFolder folder;
    const std::string path = folder.file("corvanta.ini");
    // Keeps the mutex alive past the lock: a lock that only closed its handle
    // would leave it owned by this thread.
    const KernelHandle sameMutex(CreateMutexA(nullptr, FALSE, profile_mutex_name(path).c_str()));
    ASSERT_TRUE(sameMutex) << GetLastError();
    {
        IniLock lock(path, 5000);
        ASSERT_TRUE(lock.owned());
    }
    DWORD waited = WAIT_FAILED;
    // Waiting on this thread would succeed even if the lock were still held by it; another thread
    // would time out.
    std::thread([&] {
        waited = WaitForSingleObject(sameMutex.get(), 50);
        // Both results make the waiting thread the owner, so it must release before it ends.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            ReleaseMutex(sameMutex.get());
    }).join();
    EXPECT_EQ(waited, WAIT_OBJECT_0);
}

TEST(IniLock, MutexLeftByAnEndedOwnerIsObtained) {
    TempFolder folder;
    const std::string path = folder.file("corvanta.ini");
    // An owner that ends without releasing, as a crashed copy would.
    std::thread([&] {
        // The handle is left open so that the abandoned mutex outlives the thread. If it were
        // closed, IniLock would create a fresh mutex and the test would prove nothing.
        HANDLE mutex = CreateMutexA(nullptr, FALSE, profile_mutex_name(path).c_str());
        WaitForSingleObject(mutex, INFINITE);
    }).join();
    // The wait reports the mutex as abandoned, which still grants ownership, and IniLock has to
    // count that as owned.
    IniLock lock(path, 50);
    EXPECT_TRUE(lock.owned());
}

}  // namespace
