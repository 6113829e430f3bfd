/*
 * Takes NorvoOptions through finding its settings file, loading it, correcting bad values and
 * saving it again. Most tests load with getProfileInfo, change public members, save with
 * writeProfileInfo, and then look at the file or load it into a second object; pendingWrites tells
 * what a save would still write. kFirstSave is both the expected text of a first save and the file
 * that the load-then-save cases edit, so a new key or a changed default touches both. The later
 * tests call findIniFile on small folder trees to pin the search order and the copying of former
 * files.
 */
#include "settings/norvo_options.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/temp_folder.h"
#include "util/logging.h"
#include "util/os_description.h"
#include "util/ringbuffer_sink.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;
using testing_support::read_file;
using testing_support::write_file;
using Writes = profile_sync::Writes;

// Takes the place of the real system description, because that text is saved under the Version key
// and would differ from machine to machine.
constexpr const char* kDescription = "Windows 11 Pro (Version: 24H2, Build: 10.0.26100.1)";

// Every record of these tests keeps its settings in %APPDATA%\Corvanta of a
// temporary folder; nothing is looked for beside the test program or in the
// current folder.
class SettingsFile : public testing::Test {
protected:
    // The description and the default logger are global to the process, so both are put aside here
    // and restored in TearDown. The description has to be set before a record is made or loaded,
    // and the fresh logger means that logLines starts without lines from earlier tests.
    void SetUp() override {
        previousDescription_ = system_description();
        set_system_description(kDescription);
        previousLogger_ = spdlog::default_logger();
        logger_ = logging::make_app_logger();
        spdlog::set_default_logger(logger_);
    }
    void TearDown() override {
        spdlog::set_default_logger(previousLogger_);
        set_system_description(previousDescription_);
    }

    // Only appData is set; program and current stay empty, so the search for the file goes
    // straight to the APPDATA folder. The lambda holds its own copy of the path and does not
    // depend on this fixture when the record calls it.
    std::unique_ptr<NorvoOptions> makeOptions() const {
        const fs::path appData = folder_.path();
        return std::make_unique<NorvoOptions>([appData] {
            SettingsFolders folders;
            folders.appData = appData;
            return folders;
        });
    }
    // Each call makes a new record on the same folder_, so a second load in one test sees what the
    // first record saved. Without a file the record keeps its defaults.
    std::unique_ptr<NorvoOptions> load() const {
        auto options = makeOptions();
        options->getProfileInfo();
        return options;
    }
    // Puts the section header before the given lines, so a case lists just its keys; an empty
    // string gives a file with the section and no keys.
    std::unique_ptr<NorvoOptions> load(const std::string& lines) {
        writeIni("[NORVO]\r\n" + lines);
        return load();
    }

    // Has to match the path the record chooses for this APPDATA folder; the first-save test
    // compares the two.
    fs::path iniFile() const { return folder_.path() / L"Corvanta" / L"corvanta.ini"; }
    void writeIni(const std::string& text) const {
        fs::create_directories(iniFile().parent_path());
        write_file(iniFile(), text);
    }
    // The cast is unchecked: it relies on make_app_logger placing the ring buffer sink first among
    // its sinks.
    std::vector<std::string> logLines() const {
        return std::static_pointer_cast<logging::ringbuffer_sink_mt>(logger_->sinks().front())->lines();
    }

    // The values that depend on the machine, fixed so a saved file can be compared.
    static void pinMachineValues(NorvoOptions& options) {
        options.leftHistory->current = "C:\\Work\\*.*";
        options.rightHistory->current = "C:\\Work\\*.*";
        options.cxWidth = 1280;
        options.cyHeight = 984;
    }

    TempFolder folder_;

private:
    std::string previousDescription_;
    std::shared_ptr<spdlog::logger> previousLogger_;
    std::shared_ptr<spdlog::logger> logger_;
};

// What a first save of the defaults writes, given the pinned machine values,
// two Left entries and one converter rule.
const char* const kFirstSave =
    "[NORVO]\r\n"
    "Options=356\r\n"
    "DirOptions=3501\r\n"
    "Tabsize=4\r\n"
    "SortMode=3\r\n"
    "MarginLines=3\r\n"
    "SubDirLevel=99\r\n"
    "DirOptionsVersion=2\r\n"
    "Backup=1\r\n"
    "HashCache=1\r\n"
    "HashCacheMax=500000\r\n"
    "BgdThreads=0\r\n"
    "ConvCacheMax=200\r\n"
    "UpdateCheck=1\r\n"
    "UpdateLastCheck=0\r\n"
    "UpdateSkipVersion=\r\n"
    "UpdateLatestSeen=\r\n"
    "Version=Windows 11 Pro (Version: 24H2, Build: 10.0.26100.1)\r\n"
    "LeftValue=C:\\Work\\*.*\r\n"
    "RightValue=C:\\Work\\*.*\r\n"
    "LeftXValue=\r\n"
    "RightXValue=\r\n"
    "SearchValue=\r\n"
    "PresetValue=\r\n"
    "LeftValue1=C:\\b\r\n"
    "LeftValue2=C:\\a\r\n"
    "ConverterRule1=1|30|PDF text|*.pdf|conv %src% %out%\r\n"
    "ConverterRule2=\r\n"
    "Zoomed=0\r\n"
    "cxWidth=1280\r\n"
    "cyHeight=984\r\n"
    "xLeft=0\r\n"
    "yTop=0\r\n"
    "PrinterName=\r\n"
    "DriverName=\r\n"
    "PortName=\r\n"
    "Orientation=0\r\n"
    "PaperSize=0\r\n"
    "PrnFaceName=Courier New\r\n"
    "PrnFaceWeight=400\r\n"
    "PrnFaceHeight=8\r\n"
    "PrnFaceItalic=0\r\n"
    "PrnFaceCharSet=1\r\n"
    "PrnFacePitchAndFamily=49\r\n"
    "NormForeground=0 0 0\r\n"
    "NormBackground=255 255 255\r\n"
    "DiffForeground=0 0 0\r\n"
    "DiffBackground=255 255 0\r\n"
    "InlineForeground=255 0 0\r\n"
    "InlineBackground=255 255 0\r\n"
    "ModifiedForeground=0 0 0\r\n"
    "ModifiedBackground=0 255 255\r\n"
    "FaceName=Lucida Console\r\n"
    "FaceWeight=400\r\n"
    "FaceHeight=-12\r\n"
    "FaceItalic=0\r\n";

// ---- Defaults and the first save ----

TEST_F(SettingsFile, FirstSaveOfTheDefaultsWritesEveryKeyInItsGroupOrder) {
    // There is no file yet, so the checks below see pure defaults. They must run before
    // pinMachineValues, which overwrites the current folder and the screen size they compare with.
    auto options = load();
    // The command line starts from these, so they must stay the parser's defaults too.
    EXPECT_EQ(options->compare, CompareSettings{});
    EXPECT_EQ(options->iniPath, str::path_to_utf8(iniFile()));
    EXPECT_EQ(options->leftHistory->current, str::path_to_utf8(fs::current_path() / L"*.*"));
    EXPECT_EQ(options->cxWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(options->palette.filler, GetSysColor(COLOR_INACTIVECAPTION));

    pinMachineValues(*options);
    // The later add comes first in the list, so C:\\b is written as LeftValue1 and C:\\a as
    // LeftValue2.
    options->leftHistory->add("C:\\a");
    options->leftHistory->add("C:\\b");
    // The saved line turns the members round: the flag and the number lead, then name, masks and
    // command, giving 1|30|PDF text|*.pdf|conv %src% %out%. An empty ConverterRule2 follows the
    // last rule.
    options->converterRules = {ConverterRule{"PDF text", "*.pdf", "conv %src% %out%", 30, true}};
    options->writeProfileInfo();
    EXPECT_EQ(read_file(iniFile()), kFirstSave);

    EXPECT_EQ(load()->pendingWrites(), Writes{}) << "a second copy finds nothing to write";
}

// A save that cannot write loses nothing silently: the failure is logged with
// the file and the Windows error, shown once per run, and the changes are
// written by the next save that can.
TEST_F(SettingsFile, FailedSaveIsLoggedShownOnceAndTriedAgainLater) {
    // Loading has already made the settings folder, so it is removed afterwards to make the save
    // fail. Windows then reports error 3, path not found, which is the number looked for in the
    // notice and in the log.
    auto options = load();
    fs::remove_all(iniFile().parent_path());
    options->compare.tabSize = 7;

    std::vector<std::string> notices;
    options->setSaveFailureNotice([&notices](const std::string& text) { notices.push_back(text); });
    // Two failures in a row separate the two rules: the notice comes once, while the log gets a
    // line for each attempt.
    EXPECT_FALSE(options->writeProfileInfo());
    EXPECT_FALSE(options->writeProfileInfo());

    ASSERT_EQ(notices.size(), 1u) << "shown once per run";
    EXPECT_NE(notices[0].find(options->iniPath), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("Error (3)"), std::string::npos) << notices[0];
    const std::vector<std::string> lines = logLines();
    const auto logged = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("could not be saved") != std::string::npos &&
               line.find(options->iniPath) != std::string::npos && line.find("Error (3)") != std::string::npos;
    });
    EXPECT_EQ(logged, 2) << "every failed save is logged";

    // With the folder back, the same record saves without any further change to it. The tab size
    // of 7 arriving in the file shows that the failed attempts did not mark the change as written.
    fs::create_directories(iniFile().parent_path());
    EXPECT_TRUE(options->writeProfileInfo());
    EXPECT_EQ(load()->compare.tabSize, 7);
}

// Values are chosen to differ from the defaults, so a key that is not written or not read shows up
// as a mismatch instead of passing by luck. A new setting needs a line in both halves of this
// test.
TEST_F(SettingsFile, EverySettingSurvivesASaveAndALoad) {
    auto saved = load();
    // 0x8913 has the top bit of a 16-bit value set and is -30445 as int16_t, so the sign must
    // survive the way through decimal text.
    saved->compare = CompareSettings{7, 5, 2, 0x10E, sort_mode::Size, static_cast<int16_t>(0x8913)};
    saved->backup = false;
    saved->hashCacheEnabled = false;
    saved->hashCacheMax = 1234;
    saved->bgdThreads = 12;
    // A negative value is kept as it is here, unlike a negative BgdThreads, which loads as 0.
    saved->convCacheMax = -1;
    saved->updateCheck = false;
    saved->updateLastCheck = 20000;
    saved->updateSkipVersion = "2.1.0";
    saved->updateLatestSeen = "2.2.0";
    saved->zoomed = 1;
    saved->cxWidth = 800;
    saved->cyHeight = 600;
    saved->xLeft = -8;
    saved->yTop = 16;
    // Each text starts with the list's own name, so two lists that swapped their keys would be
    // noticed. The newest entry ends in a UTF-8 e with an acute accent, which checks that text
    // outside ASCII comes back unchanged.
    for (HistoryList* list : saved->historyLists()) {
        list->current = list->name + " now";
        list->add(list->name + " older");
        list->add(list->name + " newest \xC3\xA9");
    }
    // The first rule has an empty name and a command that contains the separator itself. That
    // works because the command is the last field of the line: whatever follows the fourth bar
    // belongs to it.
    saved->converterRules = {ConverterRule{"", "*.doc;*.rtf", "a|b %src%", 3600, false},
                             ConverterRule{"x", "*.x", "x %src% %out%", 1, true}};
    saved->printer.printerName = "Office";
    saved->printer.driverName = "winspool";
    saved->printer.portName = "LPT1:";
    saved->printer.orientation = 2;
    saved->printer.paperSize = 9;
    wcscpy(saved->printer.font.lfFaceName, L"Consolas \u00e9");
    saved->printer.font.lfWeight = 700;
    saved->printer.font.lfHeight = 11;
    saved->printer.font.lfItalic = 1;
    saved->printer.font.lfCharSet = 0;
    saved->printer.font.lfPitchAndFamily = 0x22;
    saved->palette.normal.text = RGB(1, 2, 3);
    saved->palette.normal.background = RGB(4, 5, 6);
    saved->palette.difference.text = RGB(7, 8, 9);
    saved->palette.difference.background = RGB(100, 200, 250);
    saved->palette.inlineDiff.text = RGB(13, 14, 15);
    saved->palette.inlineDiff.background = RGB(16, 17, 18);
    saved->palette.modified.text = RGB(19, 20, 21);
    saved->palette.modified.background = RGB(22, 23, 24);
    strcpy(saved->font.lfFaceName, "Courier");
    saved->font.lfWeight = 300;
    saved->font.lfHeight = -15;
    saved->font.lfItalic = 1;
    saved->writeProfileInfo();

    // A second record reads the file, so everything compared below has passed through text on
    // disk. The result of the save is not checked above; a failed save would show in these
    // comparisons.
    auto loaded = load();
    EXPECT_EQ(loaded->compare, saved->compare);
    EXPECT_FALSE(loaded->backup);
    EXPECT_FALSE(loaded->hashCacheEnabled);
    EXPECT_EQ(loaded->hashCacheMax, 1234);
    EXPECT_EQ(loaded->bgdThreads, 12);
    EXPECT_EQ(loaded->convCacheMax, -1);
    EXPECT_FALSE(loaded->updateCheck);
    EXPECT_EQ(loaded->updateLastCheck, 20000);
    EXPECT_EQ(loaded->updateSkipVersion, "2.1.0");
    EXPECT_EQ(loaded->updateLatestSeen, "2.2.0");
    EXPECT_EQ(std::vector({loaded->zoomed, loaded->cxWidth, loaded->cyHeight, loaded->xLeft, loaded->yTop}),
              std::vector({1, 800, 600, -8, 16}));
    // Goes by index, so historyLists has to return the six lists in the same order for every
    // record; comparing the names first makes a change of order visible.
    for (size_t i = 0; i < 6; ++i) {
        const HistoryList& list = *loaded->historyLists()[i];
        EXPECT_EQ(list.name, saved->historyLists()[i]->name);
        EXPECT_EQ(list.current, saved->historyLists()[i]->current);
        EXPECT_EQ(list.entries, saved->historyLists()[i]->entries);
    }
    EXPECT_EQ(loaded->converterRules, saved->converterRules);
    EXPECT_EQ(loaded->printer.printerName, "Office");
    EXPECT_EQ(loaded->printer.driverName, "winspool");
    EXPECT_EQ(loaded->printer.portName, "LPT1:");
    EXPECT_EQ(loaded->printer.orientation, 2);
    EXPECT_EQ(loaded->printer.paperSize, 9);
    // Compares just the LOGFONTW members that have a PrnFace key. The others are not in the file,
    // so comparing the whole structure would test values that no save carries over.
    const auto printerFont = [](const LOGFONTW& f) {
        return std::make_tuple(std::wstring(f.lfFaceName), f.lfWeight, f.lfHeight, f.lfItalic, f.lfCharSet,
                               f.lfPitchAndFamily);
    };
    EXPECT_EQ(printerFont(loaded->printer.font), printerFont(saved->printer.font));
    const auto pairs = [](const ColorScheme& s) {
        return std::vector<COLORREF>{s.normal.text, s.normal.background, s.difference.text, s.difference.background,
                                     s.inlineDiff.text, s.inlineDiff.background, s.modified.text,
                                     s.modified.background};
    };
    EXPECT_EQ(pairs(loaded->palette), pairs(saved->palette));
    // Derived again from the loaded pairs.
    EXPECT_EQ(loaded->palette.dim.text, RGB(60, 120, 150));
    // Both dim colours have no key of their own. The background equals that of the normal pair,
    // and each channel of the text is three fifths of the difference background: 100, 200, 250
    // give 60, 120, 150.
    EXPECT_EQ(loaded->palette.dim.background, RGB(4, 5, 6));
    // The screen font has four keys, without character set and pitch, so fewer members are
    // compared than for the printer font.
    const auto font = [](const LOGFONTA& f) {
        return std::make_tuple(std::string(f.lfFaceName), f.lfWeight, f.lfHeight, f.lfItalic);
    };
    EXPECT_EQ(font(loaded->font), font(saved->font));
    EXPECT_EQ(loaded->pendingWrites(), Writes{});
}

TEST_F(SettingsFile, SettingsPathTheIniFunctionsCannotOpenIsLoggedAsAWarning) {
    // The test needs a character that the ANSI code page cannot express. Where Omega converts, the
    // path would have an ANSI form and the warning would rightly not appear.
    if (win::to_ansi(L"\u03a9"))
        GTEST_SKIP() << "the ANSI code page has Greek letters";
    // Under a file, so the folder in APPDATA cannot be made and has no short form.
    write_file(folder_.path() / L"file", "");
    const fs::path appData = folder_.path() / L"file" / L"\u03a9mega";
    // Making the record is enough to choose the path and log the warning; getProfileInfo is not
    // called. The log must hold exactly this one line.
    NorvoOptions options([appData] {
        SettingsFolders folders;
        folders.appData = appData;
        return folders;
    });
    EXPECT_EQ(options.iniPath, str::path_to_utf8(appData / L"Corvanta" / L"corvanta.ini"));
    const std::string expected = "ini path has no ANSI or 8.3 form - settings cannot be saved: " + options.iniPath;
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[warning]"), std::string::npos) << lines[0];
    // The bracket and blank in front of the text pin the start of the message, right after the log
    // line's own prefix.
    EXPECT_NE(lines[0].find("] " + expected), std::string::npos) << lines[0];
}

// ---- Normalisation on load ----

struct LoadCase {
    // Goes under the [NORVO] header. The members after it are the values expected once the file is
    // loaded, and a setting without a line is expected at its default.
    const char* lines;
    int16_t tabSize;
    int32_t sortMode;
    // Only the low 16 bits of DirOptions are kept: 65537 is 0x10001 and loads as 1.
    int16_t dirFlags;
    int32_t bgdThreads;
};

class LoadNormalisation : public SettingsFile, public testing::WithParamInterface<LoadCase> {};

// Checks all four values in every case, so a correction of one setting that disturbs another is
// caught as well.
TEST_P(LoadNormalisation, KeepsTheCompareSettingsInTheirRanges) {
    const LoadCase& c = GetParam();
    auto options = load(c.lines);
    EXPECT_EQ(options->compare.tabSize, c.tabSize);
    EXPECT_EQ(options->compare.sortMode, c.sortMode);
    EXPECT_EQ(options->compare.dirFlags, c.dirFlags);
    EXPECT_EQ(options->bgdThreads, c.bgdThreads);
}

// The default flags 0x0DAD are 3501. A file with SortMode but no DirOptions gets bit 0x20 from the
// mode: modes 1, 7 and -1 clear it, giving 0x0D8D, while mode 4 leaves it set. The update to
// version 2 adds 0x800, so 1 becomes 0x801. Tab sizes are cut to 16 bits before they are limited
// to 1 to 19: 65544 becomes 8, and 65536 becomes 0 and then 1. Thread counts end up between 0 and
// 64.
INSTANTIATE_TEST_SUITE_P(Table, LoadNormalisation, testing::Values(
    LoadCase{"", 4, 3, 0x0DAD, 0},
    // A new sort mode brings its direction unless DirOptions is in the file.
    LoadCase{"SortMode=9\r\n", 4, -1, 0x0D8D, 0},
    LoadCase{"SortMode=-2\r\n", 4, -1, 0x0D8D, 0},
    LoadCase{"SortMode=-1\r\n", 4, -1, 0x0D8D, 0},
    LoadCase{"SortMode=7\r\n", 4, 7, 0x0D8D, 0},
    LoadCase{"SortMode=1\r\n", 4, 1, 0x0D8D, 0},
    LoadCase{"SortMode=4\r\n", 4, 4, 0x0DAD, 0},
    LoadCase{"SortMode=9\r\nDirOptions=3501\r\n", 4, -1, 0x0DAD, 0},
    LoadCase{"SortMode=4\r\nDirOptions=1\r\nDirOptionsVersion=2\r\n", 4, 4, 0x1, 0},
    // Files before DirOptionsVersion 2 get rename detection once.
    LoadCase{"DirOptions=1\r\n", 4, 3, 0x801, 0},
    LoadCase{"DirOptions=1\r\nDirOptionsVersion=1\r\n", 4, 3, 0x801, 0},
    LoadCase{"DirOptions=1\r\nDirOptionsVersion=2\r\n", 4, 3, 0x1, 0},
    LoadCase{"DirOptions=65537\r\nDirOptionsVersion=2\r\n", 4, 3, 0x1, 0},
    LoadCase{"DirOptions=-2\r\nDirOptionsVersion=3\r\n", 4, 3, -2, 0},
    LoadCase{"BgdThreads=-5\r\n", 4, 3, 0x0DAD, 0},
    LoadCase{"BgdThreads=100\r\n", 4, 3, 0x0DAD, 64},
    LoadCase{"BgdThreads=64\r\n", 4, 3, 0x0DAD, 64},
    LoadCase{"BgdThreads=8\r\n", 4, 3, 0x0DAD, 8},
    // The tab size stays where the command line allows it: later code divides by it.
    LoadCase{"Tabsize=0\r\n", 1, 3, 0x0DAD, 0},
    LoadCase{"Tabsize=-3\r\n", 1, 3, 0x0DAD, 0},
    LoadCase{"Tabsize=1\r\n", 1, 3, 0x0DAD, 0},
    LoadCase{"Tabsize=19\r\n", 19, 3, 0x0DAD, 0},
    LoadCase{"Tabsize=25\r\n", 19, 3, 0x0DAD, 0},
    LoadCase{"Tabsize=65544\r\n", 8, 3, 0x0DAD, 0},
    LoadCase{"Tabsize=65536\r\n", 1, 3, 0x0DAD, 0}));

// Covers values that do not fit their member, and keys that are present but empty.
TEST_F(SettingsFile, TextAndByteKeysAreCutAndEmptyTextsKeepTheDefault) {
    const std::string longFace(40, 'F');
    auto options = load("FaceName=" + longFace + "\r\n"
                        "FaceItalic=258\r\n"
                        "PrnFaceItalic=257\r\n"
                        "PrnFaceCharSet=-1\r\n"
                        "Backup=5\r\n"
                        "HashCache=0\r\n"
                        "UpdateSkipVersion=\r\n"
                        "LeftValue=\r\n"
                        "SearchValue=needle\r\n");
    // A LOGFONT face name has room for 32 characters with the ending null, so 31 of the 40 remain.
    EXPECT_EQ(std::string(options->font.lfFaceName), longFace.substr(0, 31));
    // The font's byte members take the low eight bits: 258 becomes 2, 257 becomes 1 and -1 becomes
    // 255. They are not reduced to 0 or 1, whereas Backup=5 simply counts as true.
    EXPECT_EQ(options->font.lfItalic, 2);
    EXPECT_EQ(options->printer.font.lfItalic, 1);
    EXPECT_EQ(options->printer.font.lfCharSet, 255);
    EXPECT_TRUE(options->backup);
    EXPECT_FALSE(options->hashCacheEnabled);
    EXPECT_EQ(options->updateSkipVersion, "");
    // The empty LeftValue does not wipe the default, which is the current folder with *.* added;
    // the filled SearchValue replaces its own.
    EXPECT_EQ(options->leftHistory->current, str::path_to_utf8(fs::current_path() / L"*.*"));
    EXPECT_EQ(options->searchHistory->current, "needle");
}

struct PaletteCase {
    // Becomes part of the test's name through the generator at the end of the table, so it may
    // hold only letters and digits and has to be unique within the table.
    const char* name;
    std::vector<const char*> colours;  // the eight keys' values, in key order
    // True when the loaded colours must be the defaults instead of the file's.
    bool reset;
};

class PaletteLoad : public SettingsFile, public testing::WithParamInterface<PaletteCase> {};

TEST_P(PaletteLoad, AllBlackSchemeIsResetAndLogged) {
    // The order ties three places together: these keys, the colours in each case, and the members
    // listed in colours and expected below. A change to one has to be made in all of them.
    static const char* const keys[] = {"NormForeground", "NormBackground", "DiffForeground",
                                       "DiffBackground", "InlineForeground", "InlineBackground",
                                       "ModifiedForeground", "ModifiedBackground"};
    std::string lines;
    for (size_t i = 0; i < 8; ++i)
        lines += std::string(keys[i]) + "=" + GetParam().colours[i] + "\r\n";
    auto options = load(lines);

    const ColorScheme& p = options->palette;
    const std::vector<COLORREF> colours = {p.normal.text, p.normal.background, p.difference.text,
                                           p.difference.background, p.inlineDiff.text, p.inlineDiff.background,
                                           p.modified.text, p.modified.background};
    std::vector<COLORREF> expected;
    if (GetParam().reset) {
        // A newly made ColorScheme holds the defaults, so the test does not repeat their numbers.
        const ColorScheme defaults;
        expected = {defaults.normal.text, defaults.normal.background, defaults.difference.text,
                    defaults.difference.background, defaults.inlineDiff.text, defaults.inlineDiff.background,
                    defaults.modified.text, defaults.modified.background};
    } else {
        for (const char* text : GetParam().colours)
            expected.push_back(ColorScheme::parseColor(text));
    }
    EXPECT_EQ(colours, expected);
    EXPECT_EQ(p.filler, GetSysColor(COLOR_INACTIVECAPTION)) << "never from the file";

    // Counts the lines instead of looking for one, so a reset logged twice fails too, as does a
    // message without a reset.
    int logged = 0;
    for (const std::string& line : logLines())
        if (line.find("[info ]") != std::string::npos
            && line.find("] color palette was all black (pre-28a54f04 profile) - reset to defaults") != std::string::npos)
            ++logged;
    EXPECT_EQ(logged, GetParam().reset ? 1 : 0);
}

// The scheme is reset only if all eight colours come out black. Texts that are not three numbers,
// such as x, 1 2 and none, count as black here. A single channel above zero is enough to keep the
// whole scheme, even the last one, as in 0 0 1.
INSTANTIATE_TEST_SUITE_P(Table, PaletteLoad, testing::Values(
    PaletteCase{"AllBlack", {"0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0"}, true},
    PaletteCase{"Unreadable", {"x", "0 0 0", "1 2", "0 0 0", "0 0 0", "none", "0 0 0", "0 0 0"}, true},
    PaletteCase{"OneChannelLit", {"0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 1"}, false},
    PaletteCase{"Clamped", {"300 -4 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0"}, false}),
    [](const testing::TestParamInfo<PaletteCase>& info) { return info.param.name; });

// ---- Load then save: only missing and normalised keys are written ----

struct EditCase {
    // Each case starts from kFirstSave, a file with nothing left to write, so whatever appears in
    // writes is caused by the case's own edits.
    const char* name;
    std::vector<const char*> removed;                          // keys taken out of the file
    std::vector<std::pair<const char*, std::string>> changed;  // keys set (or added) in the file
    Writes writes;                                             // what the next save writes
};

// The file text with keys removed and changed in place; new keys at the end.
std::string edit_ini(const std::string& text, const EditCase& edit) {
    // Lines are split at the line feed and lose their carriage return, and each is written back
    // with both, so untouched lines come out exactly as they went in.
    std::istringstream in(text);
    std::string out;
    // Holds the changes that have not found their line yet; what is left after the loop are new
    // keys.
    std::map<std::string, std::string> pending(edit.changed.begin(), edit.changed.end());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The header has no equals sign, so find returns npos and the whole line [NORVO] becomes
        // the key, which matches no edit and is copied unchanged.
        const std::string key = line.substr(0, line.find('='));
        // Checked before the changes, so a key that is both removed and changed loses its old line
        // and is added again at the end.
        if (std::find(edit.removed.begin(), edit.removed.end(), key) != edit.removed.end())
            continue;
        if (const auto it = pending.find(key); it != pending.end()) {
            line = key + "=" + it->second;
            pending.erase(it);
        }
        out += line + "\r\n";
    }
    // Walks the case's own list, not the map, so that new keys are added in the order given and
    // not sorted by name. They land in [NORVO], the only section of the text.
    for (const auto& [key, value] : edit.changed)
        if (pending.count(key) != 0)
            out += std::string(key) + "=" + value + "\r\n";
    return out;
}

class LoadThenSave : public SettingsFile, public testing::WithParamInterface<EditCase> {};

// Looks at the plan first and the effect second: pendingWrites must name exactly the expected
// keys, and after the save the file must hold them. For a file with DirOptions=1 and no version,
// that means DirOptions=2049, which is 1 + 2048, and DirOptionsVersion=2.
TEST_P(LoadThenSave, WritesOnlyMissingAndNormalisedKeys) {
    writeIni(edit_ini(kFirstSave, GetParam()));
    auto options = load();
    EXPECT_EQ(options->pendingWrites(), GetParam().writes);

    options->writeProfileInfo();
    const IniSection section = options->storage.readSection();
    for (const auto& [key, value] : GetParam().writes)
        EXPECT_EQ(section.at(key), value) << key;
    // Every case has to add Custom=kept to its changes; at throws if the key is not in the
    // section.
    EXPECT_EQ(section.at("Custom"), "kept") << "a key no setting uses stays";
    // Would fail if a correction were made in memory but not saved, or made again at each load,
    // such as a flag update without its version number.
    EXPECT_EQ(load()->pendingWrites(), Writes{}) << "the file is settled after one save";
}

const std::string kBlack = "0 0 0";

// An all-black palette yields five writes and not eight: the normal, difference and modified text
// colours are black by default, so their lines are already right. The missing background alone
// does not reset the palette; it just gets its default.
INSTANTIATE_TEST_SUITE_P(Table, LoadThenSave, testing::Values(
    EditCase{"Unchanged", {}, {{"Custom", "kept"}}, {}},
    EditCase{"MissingKey", {"Backup"}, {{"Custom", "kept"}}, {{"Backup", "1"}}},
    EditCase{"TabSizeZero", {}, {{"Tabsize", "0"}, {"Custom", "kept"}}, {{"Tabsize", "1"}}},
    EditCase{"SortModeOutOfRange", {}, {{"SortMode", "9"}, {"Custom", "kept"}}, {{"SortMode", "-1"}}},
    EditCase{"DirOptionsBeforeVersion2", {"DirOptionsVersion"}, {{"DirOptions", "1"}, {"Custom", "kept"}},
             {{"DirOptions", "2049"}, {"DirOptionsVersion", "2"}}},
    EditCase{"TooManyThreads", {}, {{"BgdThreads", "100"}, {"Custom", "kept"}}, {{"BgdThreads", "64"}}},
    EditCase{"OtherSystem", {}, {{"Version", "Windows 7"}, {"Custom", "kept"}}, {{"Version", kDescription}}},
    EditCase{"OneColourMissing", {"NormBackground"}, {{"Custom", "kept"}}, {{"NormBackground", "255 255 255"}}},
    EditCase{"AllBlackPalette", {},
             {{"NormForeground", kBlack}, {"NormBackground", kBlack}, {"DiffForeground", kBlack},
              {"DiffBackground", kBlack}, {"InlineForeground", kBlack}, {"InlineBackground", kBlack},
              {"ModifiedForeground", kBlack}, {"ModifiedBackground", kBlack}, {"Custom", "kept"}},
             {{"NormBackground", "255 255 255"}, {"DiffBackground", "255 255 0"},
              {"InlineForeground", "255 0 0"}, {"InlineBackground", "255 255 0"},
              {"ModifiedBackground", "0 255 255"}}},
    EditCase{"LongFaceName", {}, {{"FaceName", std::string(40, 'F')}, {"Custom", "kept"}},
             {{"FaceName", std::string(31, 'F')}}}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// ---- Where the settings file is ----

// A root folder with "program", "current" and "appdata" in it.
class IniLookup : public testing::Test {
protected:
    // The three folders exist in every case, even with no entries, so a failed lookup means a
    // missing file and not a missing folder.
    void SetUp() override {
        for (const wchar_t* name : {L"program", L"current", L"appdata"})
            fs::create_directory(root_.path() / name);
    }
    fs::path at(const std::string& relative) const {
        // The cases use forward slashes; make_preferred turns them into backslashes, so that the
        // path compares equal, as text, to what findIniFile returns.
        return (root_.path() / str::to_utf16(relative)).make_preferred();
    }
    // Names ending in '/' are folders; files hold their own name.
    void create(const std::vector<const char*>& entries) const {
        for (std::string entry : entries) {
            // A folder entry can carry the name of a file, as in program/corvanta.ini/, which is
            // how a case puts a folder where a settings file is expected.
            if (entry.ends_with('/')) {
                fs::create_directories(at(entry.substr(0, entry.size() - 1)));
                continue;
            }
            fs::create_directories(at(entry).parent_path());
            // With its own path as content, a file that was copied still tells where it came from.
            write_file(at(entry), entry);
        }
    }
    // A false argument leaves the member empty, which stands for a folder that could not be
    // determined.
    SettingsFolders folders(bool program, bool current, bool appData) const {
        SettingsFolders result;
        if (program)
            result.program = at("program");
        if (current)
            result.current = at("current");
        if (appData)
            result.appData = at("appdata");
        return result;
    }

    TempFolder root_;
};

struct LookupCase {
    const char* name;
    std::vector<const char*> entries;
    bool program, current, appData;
    // An empty text cannot be a path below the root, so it is free to mean that findIniFile
    // returns corvanta.ini without a folder.
    const char* expected;  // relative to the root; "" for the bare name
};

class IniLookupOrder : public IniLookup, public testing::WithParamInterface<LookupCase> {};

// Checks the returned path and also the side effect: findIniFile itself makes the Corvanta folder
// in APPDATA, and must not do so when it settles on another place.
TEST_P(IniLookupOrder, FindsTheFirstExistingName) {
    const LookupCase& c = GetParam();
    create(c.entries);
    const std::string found = NorvoOptions::findIniFile(folders(c.program, c.current, c.appData));
    const std::string expected = *c.expected == '\0' ? "corvanta.ini" : str::path_to_utf8(at(c.expected));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(fs::exists(at("appdata/Corvanta")), std::string(c.expected).starts_with("appdata/"))
        << "the folder in APPDATA is made only when it is used";
}

// Both names are tried beside the program before the current folder is looked at, and in the
// current folder the new name goes before the former one. APPDATA comes last, so a former file
// there does not matter once the current folder has one. A folder named corvanta.ini is accepted
// like a file, because existence alone decides.
INSTANTIATE_TEST_SUITE_P(Table, IniLookupOrder, testing::Values(
    LookupCase{"ProgramFolderFirst", {"program/corvanta.ini", "current/corvanta.ini"}, true, true, true,
               "program/corvanta.ini"},
    LookupCase{"FormerNameBesideTheProgramBeforeTheCurrentFolder", {"program/norvo.ini", "current/corvanta.ini"},
               true, true, true, "program/norvo.ini"},
    LookupCase{"NewNameBeforeFormerName", {"current/norvo.ini", "current/corvanta.ini"}, true, true, true,
               "current/corvanta.ini"},
    LookupCase{"FormerNameInTheCurrentFolder", {"current/norvo.ini", "appdata/Norvo/norvo.ini"}, true, true, true,
               "current/norvo.ini"},
    LookupCase{"ProgramFolderUnknown", {"program/corvanta.ini", "current/norvo.ini"}, false, true, true,
               "current/norvo.ini"},
    LookupCase{"CurrentFolderUnknown", {"current/corvanta.ini"}, true, false, true, "appdata/Corvanta/corvanta.ini"},
    LookupCase{"AnythingOfThatNameCounts", {"program/corvanta.ini/"}, true, true, true, "program/corvanta.ini"},
    LookupCase{"AppDataWhenNoneFound", {}, true, true, true, "appdata/Corvanta/corvanta.ini"},
    LookupCase{"BareNameWithoutAppData", {}, true, true, false, ""}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

struct MigrationCase {
    const char* name;
    std::vector<const char*> entries;
    // Since files hold their own path, this text names the source: appdata/Norvo/norvo.ini means
    // copied, appdata/Corvanta/corvanta.ini means left as it was.
    const char* newIni;    // the content afterwards, or nullptr when missing
    const char* newCache;  // the same for hashcache.db
};

class FormerSettings : public IniLookup, public testing::WithParamInterface<MigrationCase> {};

// The copying is part of findIniFile; no record is made or loaded. The program and current folders
// are empty, so the search reaches APPDATA.
TEST_P(FormerSettings, AreCopiedOnceWithoutOverwriting) {
    create(GetParam().entries);
    // The new path is returned even where there was nothing to copy and no file exists there yet.
    EXPECT_EQ(NorvoOptions::findIniFile(folders(true, true, true)), str::path_to_utf8(at("appdata/Corvanta/corvanta.ini")));
    // An absent file gives nullopt, which keeps it apart from a file that exists but is empty.
    const auto content = [&](const char* relative) -> std::optional<std::string> {
        return fs::exists(at(relative)) ? std::optional(read_file(at(relative))) : std::nullopt;
    };
    const auto expected = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
    EXPECT_EQ(content("appdata/Corvanta/corvanta.ini"), expected(GetParam().newIni));
    EXPECT_EQ(content("appdata/Corvanta/hashcache.db"), expected(GetParam().newCache));
    // Each former file must still be there with its own path as content, so moving it instead of
    // copying it would fail.
    for (const std::string entry : GetParam().entries) {
        if (entry.starts_with("appdata/Norvo/")) {
            EXPECT_EQ(content(entry.c_str()), entry) << "the former files stay as they were";
        }
    }
}

// The cache is taken over only together with the settings: it stays behind when the new ini
// already exists and also when there is no former ini. A new cache that is already there is kept,
// while the ini is still copied.
INSTANTIATE_TEST_SUITE_P(Table, FormerSettings, testing::Values(
    MigrationCase{"SettingsAndCache", {"appdata/Norvo/norvo.ini", "appdata/Norvo/hashcache.db"},
                  "appdata/Norvo/norvo.ini", "appdata/Norvo/hashcache.db"},
    MigrationCase{"SettingsWithoutCache", {"appdata/Norvo/norvo.ini"}, "appdata/Norvo/norvo.ini", nullptr},
    MigrationCase{"NewSettingsAlreadyThere",
                  {"appdata/Norvo/norvo.ini", "appdata/Norvo/hashcache.db", "appdata/Corvanta/corvanta.ini"},
                  "appdata/Corvanta/corvanta.ini", nullptr},
    MigrationCase{"NewCacheAlreadyThere",
                  {"appdata/Norvo/norvo.ini", "appdata/Norvo/hashcache.db", "appdata/Corvanta/hashcache.db"},
                  "appdata/Norvo/norvo.ini", "appdata/Corvanta/hashcache.db"},
    MigrationCase{"CacheWithoutSettings", {"appdata/Norvo/hashcache.db"}, nullptr, nullptr}),
    [](const testing::TestParamInfo<MigrationCase>& info) { return info.param.name; });

// A former file in the program folder is used where it is. Unlike one in APPDATA, it is neither
// copied nor renamed, and no Corvanta folder appears.
TEST_F(IniLookup, FormerFileBesideTheProgramIsLoadedAndSavedUnderItsName) {
    write_file(at("program/norvo.ini"), "[NORVO]\r\nTabsize=8\r\n");
    const SettingsFolders found = folders(true, true, true);
    NorvoOptions options([found] { return found; });
    options.getProfileInfo();
    EXPECT_EQ(options.iniPath, str::path_to_utf8(at("program/norvo.ini")));
    EXPECT_EQ(options.compare.tabSize, 8);

    options.compare.tabSize = 2;
    options.writeProfileInfo();
    // The line breaks on both sides make this match a whole line, so a value such as 20 would not
    // pass for 2.
    EXPECT_NE(read_file(at("program/norvo.ini")).find("\r\nTabsize=2\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(at("program/corvanta.ini")));
    EXPECT_FALSE(fs::exists(at("appdata/Corvanta")));
}

// Follows the copy through a load and a save. The tab size of 8 can only come from the former
// file, and the change to 2 must reach the new file alone.
TEST_F(IniLookup, TakenOverSettingsAreLoadedAndTheFormerFileIsLeftAlone) {
    const std::string former = "[NORVO]\r\nTabsize=8\r\n";
    create({"appdata/Norvo/"});
    write_file(at("appdata/Norvo/norvo.ini"), former);
    const SettingsFolders found = folders(true, true, true);
    NorvoOptions options([found] { return found; });
    options.getProfileInfo();
    EXPECT_EQ(options.compare.tabSize, 8);

    options.compare.tabSize = 2;
    options.writeProfileInfo();
    EXPECT_NE(read_file(at("appdata/Corvanta/corvanta.ini")).find("\r\nTabsize=2\r\n"), std::string::npos);
    // Compares the whole text, so even an added key or a changed line break in the former file
    // would fail.
    EXPECT_EQ(read_file(at("appdata/Norvo/norvo.ini")), former);
}

TEST(SystemSettingsFolders, AreTheProgramsFolderTheCurrentFolderAndAppData) {
    // An unset variable gives length 0 and so an empty string, which the last
    // SetEnvironmentVariableW call turns back into an unset variable.
    const std::wstring previous = [] {
        wchar_t buffer[1024] = {};
        const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, 1024);
        return std::wstring(buffer, length);
    }();
    TempFolder appData;

    SetEnvironmentVariableW(L"APPDATA", appData.path().c_str());
    const SettingsFolders withAppData = SettingsFolders::fromSystem();
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    const SettingsFolders withoutAppData = SettingsFolders::fromSystem();
    // Restored before the first check, because a failing ASSERT_TRUE leaves the test at once and
    // later tests in this process would see the changed variable.
    SetEnvironmentVariableW(L"APPDATA", previous.empty() ? nullptr : previous.c_str());

    ASSERT_TRUE(withAppData.program);
    // Ties the test to the name of its own program: if the executable is renamed, this line has to
    // follow.
    EXPECT_TRUE(fs::exists(*withAppData.program / L"settings_record_tests.exe"));
    EXPECT_EQ(withAppData.current, fs::current_path());
    EXPECT_EQ(withAppData.appData, appData.path());
    // Without the variable the member is empty and not an empty path; findIniFile then falls back
    // to the bare file name, as the BareNameWithoutAppData case shows.
    EXPECT_EQ(withoutAppData.appData, std::nullopt);
}

}  // namespace
