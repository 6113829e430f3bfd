/*
 * Finds the settings file, loads it into the members and writes changes back. The constructor
 * fills in defaults and gives the storage its path; loading then overlays the stored keys and
 * takes a baseline of the result. A save records the members again, merges them with that baseline
 * and the file as it is now, and writes just the keys the merge returns. Loading and recording
 * must handle the same keys, and a load has to come before a save so that the baseline exists.
 */
#include "settings/norvo_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "util/logging.h"
#include "util/os_description.h"
#include "util/str.h"

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kIniName = L"corvanta.ini";
// Without a folder to put it in: resolved against the current folder by the ini functions.
constexpr const char* kBareIniPath = "corvanta.ini";
constexpr const wchar_t* kFormerIniName = L"norvo.ini";
constexpr const wchar_t* kAppDataFolder = L"Corvanta";
constexpr const wchar_t* kFormerAppDataFolder = L"Norvo";
constexpr const wchar_t* kHashCacheName = L"hashcache.db";
constexpr size_t kProgramPathLimit = MAX_PATH;
// LF_FACESIZE is 32 and counts the terminator, which leaves 31 bytes for the name itself.
constexpr size_t kFaceNameBytes = LF_FACESIZE - 1;

// The four editable pairs of the colour scheme with the stem of their keys.
struct PaletteKeys {
    const char* foreground;
    const char* background;
    // The member pointer lets reading, writing and the all-black check walk one table, so a new
    // pair is added in a single place.
    ColorPair ColorScheme::*pair;
};
constexpr PaletteKeys kPaletteKeys[] = {
    {"NormForeground", "NormBackground", &ColorScheme::normal},
    {"DiffForeground", "DiffBackground", &ColorScheme::difference},
    {"InlineForeground", "InlineBackground", &ColorScheme::inlineDiff},
    {"ModifiedForeground", "ModifiedBackground", &ColorScheme::modified},
};

// Keeps the low 16 bits and drops the rest, so 65540 becomes 4 and 65535 becomes -1. Callers that
// need a range must clamp afterwards.
int16_t low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

BYTE low_byte(int32_t value) {
    return static_cast<BYTE>(value);
}

bool all_black(const ColorScheme& scheme) {
    return std::all_of(std::begin(kPaletteKeys), std::end(kPaletteKeys), [&](const PaletteKeys& keys) {
        const ColorPair& pair = scheme.*keys.pair;
        return pair.text == 0 && pair.background == 0;
    });
}

void log_storage_warning(const std::string& message) {
    logging::warn("{}", message);
}

}  // namespace

// The current colour goes in as text, so a missing key yields that same text and the result is
// parsed in one way for both cases.
COLORREF read_color_key(KeyValueStore& store, const char* key, COLORREF current) {
    std::string text = ColorScheme::formatColor(current);
    store.getString(key, text);
    return ColorScheme::parseColor(text);
}

void write_color_key(KeyValueStore& store, const char* key, COLORREF color) {
    store.putString(key, ColorScheme::formatColor(color));
}

SettingsFolders SettingsFolders::fromSystem() {
    SettingsFolders folders;

    wchar_t module[kProgramPathLimit];
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(kProgramPathLimit));
    // GetModuleFileNameW returns 0 on failure and the buffer size when the path was cut off. Both
    // leave the program folder unset rather than naming a wrong one.
    if (length != 0 && length < kProgramPathLimit)
        folders.program = fs::path(std::wstring(module, length)).parent_path();

    std::error_code error;
    fs::path current = fs::current_path(error);
    if (!error)
        folders.current = std::move(current);

    // Asked of the system, not the C runtime's copy, so a change made by the
    // process after start is seen.
    const DWORD needed = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    // The size asked for includes the terminator, so 1 means a variable that is set but empty,
    // which counts as missing here.
    if (needed > 1) {
        std::wstring value(needed, L'\0');
        const DWORD written = GetEnvironmentVariableW(L"APPDATA", value.data(), needed);
        // On success the count leaves out the terminator, hence the resize below. A count of
        // needed or more means the value grew between the two calls, and the folder then stays
        // unset.
        if (written != 0 && written < needed) {
            value.resize(written);
            folders.appData = fs::path(value);
        }
    }
    return folders;
}

NorvoOptions::NorvoOptions() : NorvoOptions(&SettingsFolders::fromSystem) {}

NorvoOptions::NorvoOptions(SettingsFolderSource folders)
    : leftHistory(std::make_unique<HistoryList>("Left", 30)),
      rightHistory(std::make_unique<HistoryList>("Right", 30)),
      leftXHistory(std::make_unique<HistoryList>("LeftX", 30)),
      rightXHistory(std::make_unique<HistoryList>("RightX", 30)),
      searchHistory(std::make_unique<HistoryList>("Search", 16)),
      presetHistory(std::make_unique<HistoryList>("Preset", 20)),
      storage(kSection, &log_storage_warning),
      folders_(std::move(folders)) {
    // A negative height asks for 12 units of character height without the internal leading. The
    // rest of the zeroed structure is left to the font mapper.
    font.lfHeight = -12;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(font.lfFaceName, "Lucida Console");
    setDefaults();
}

NorvoOptions::~NorvoOptions() = default;

std::array<HistoryList*, 6> NorvoOptions::historyLists() const {
    return {leftHistory.get(),   rightHistory.get(),  leftXHistory.get(),
            rightXHistory.get(), searchHistory.get(), presetHistory.get()};
}

// The current folder and the existence checks in findIniFile can throw. The handler then falls
// back to the bare file name, so construction goes on; the left and right texts keep their old
// values if the current folder itself could not be read.
void NorvoOptions::setDefaults() {
    try {
        const std::string pattern = str::path_to_utf8(fs::current_path() / L"*.*");
        leftHistory->current = pattern;
        rightHistory->current = pattern;
        iniPath = findIniFile();
    } catch (const fs::filesystem_error& error) {
        iniPath = kBareIniPath;
        logging::error("The settings file cannot be located, '{}' in the current folder is used: {}", kBareIniPath,
                       error.what());
    }
    // Needed before any load or save: the storage was constructed with just its section name.
    storage.setPath(iniPath);

    compare.flags = compare_flags::Defaults;
    ColorScheme::setDefaults(palette);

    zoomed = 0;
    // The default window spans the full screen width and stays one icon row short of the full
    // height: 1080 lines with a spacing of 75 give 1005.
    cyHeight = GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYICONSPACING);
    cxWidth = GetSystemMetrics(SM_CXSCREEN);
    xLeft = 0;
    yTop = 0;

    compare.marginLines = 3;
}

std::string NorvoOptions::findIniFile() const {
    return findIniFile(folders_());
}

std::string NorvoOptions::findIniFile(const SettingsFolders& folders) {
    // Both names are tried in one folder before the next folder is looked at. A "norvo.ini" beside
    // the program therefore wins over a "corvanta.ini" in the current folder.
    for (const auto& folder : {folders.program, folders.current}) {
        if (!folder)
            continue;
        // A settings file of the former name stays in use under that name.
        for (const wchar_t* name : {kIniName, kFormerIniName}) {
            const fs::path candidate = *folder / name;
            if (fs::exists(candidate))
                return str::path_to_utf8(candidate);
        }
    }
    if (folders.appData) {
        const fs::path folder = *folders.appData / kAppDataFolder;
        std::error_code ignored;
        // The folder has to exist before the migration, because CopyFileW creates none. A failure
        // is ignored and the path is returned all the same.
        fs::create_directories(folder, ignored);
        const fs::path ini = folder / kIniName;
        migrateProfile(*folders.appData, folder, ini);
        return str::path_to_utf8(ini);
    }
    return kBareIniPath;
}

void NorvoOptions::migrateProfile(const fs::path& appData, const fs::path& newFolder, const fs::path& newIniPath) {
    std::error_code error;
    // When the check itself fails, the new file may well exist, so nothing is copied. The TRUE
    // passed to CopyFileW covers a file that appears after this check: the copy then fails instead
    // of overwriting it.
    if (fs::exists(newIniPath, error) || error)
        return;
    const fs::path oldFolder = appData / kFormerAppDataFolder;
    const fs::path oldIni = oldFolder / kFormerIniName;
    if (!fs::exists(oldIni, error))
        return;
    // The cache goes along only with the settings it belongs to.
    if (!CopyFileW(oldIni.c_str(), newIniPath.c_str(), TRUE))
        return;
    // The result is not looked at: without a cache to copy, the settings have still been taken
    // over.
    CopyFileW((oldFolder / kHashCacheName).c_str(), (newFolder / kHashCacheName).c_str(), TRUE);
}

void NorvoOptions::getProfileInfo() {
    // One lock spans the load and the baseline, since the baseline reads the section a second time
    // and should see the same contents.
    const IniLock lock(storage.apiPath(), kLockWaitMs);
    readSettings(storage);
    refreshBaseline();
}

// Each value in force is passed as the default for its key, so a missing key changes nothing.
// Calling this on members that were already changed keeps those changes wherever the file is
// silent.
void NorvoOptions::readSettings(KeyValueStore& store) {
    compare.flags = store.getInt("Options", compare.flags);
    // Later code divides by the tab size: keep it where the command line keeps it.
    compare.tabSize = std::clamp(low16(store.getInt("Tabsize", compare.tabSize)), kMinTabSize, kMaxTabSize);
    int32_t sortMode = store.getInt("SortMode", compare.sortMode);
    if (sortMode < -1 || sortMode > 7)
        sortMode = -1;
    // Must run before "DirOptions" is read. Changing the mode also sets the direction bit, and the
    // stored flags then replace it with the saved direction. Without that key the direction of the
    // mode stands: mode 1 turns the default 0x0DAD into 0x0D8D.
    compare.changeSortMode(sortMode);
    compare.marginLines = store.getInt("MarginLines", compare.marginLines);
    compare.subDirLevel = store.getInt("SubDirLevel", compare.subDirLevel);
    compare.dirFlags = low16(store.getInt("DirOptions", compare.dirFlags));
    // Rename detection came with version 2; older files get it switched on once.
    if (store.getInt("DirOptionsVersion", 1) < 2)
        compare.dirFlags |= dir_flags::DetectRenames;

    backup = store.getInt("Backup", backup ? 1 : 0) != 0;
    hashCacheEnabled = store.getInt("HashCache", hashCacheEnabled ? 1 : 0) != 0;
    hashCacheMax = store.getInt("HashCacheMax", hashCacheMax);
    // Values below 0 become 0, which leaves the number to the machine, and 100 becomes 64.
    bgdThreads = std::clamp(store.getInt("BgdThreads", bgdThreads), 0, kMaxBgdThreads);
    convCacheMax = store.getInt("ConvCacheMax", convCacheMax);
    updateCheck = store.getInt("UpdateCheck", updateCheck ? 1 : 0) != 0;
    updateLastCheck = store.getInt("UpdateLastCheck", updateLastCheck);
    store.getString("UpdateSkipVersion", updateSkipVersion);
    store.getString("UpdateLatestSeen", updateLatestSeen);

    zoomed = store.getInt("Zoomed", zoomed);
    cxWidth = store.getInt("cxWidth", cxWidth);
    cyHeight = store.getInt("cyHeight", cyHeight);
    xLeft = store.getInt("xLeft", xLeft);
    yTop = store.getInt("yTop", yTop);

    for (HistoryList* list : historyLists())
        list->load(store);
    loadConverterRules(converterRules, store);

    store.getString("PrinterName", printer.printerName);
    store.getString("DriverName", printer.driverName);
    store.getString("PortName", printer.portName);
    printer.orientation = store.getInt("Orientation", printer.orientation);
    printer.paperSize = store.getInt("PaperSize", printer.paperSize);
    printer.loadFaceName(store);
    printer.font.lfWeight = store.getInt("PrnFaceWeight", printer.font.lfWeight);
    printer.font.lfHeight = store.getInt("PrnFaceHeight", printer.font.lfHeight);
    printer.font.lfItalic = low_byte(store.getInt("PrnFaceItalic", printer.font.lfItalic));
    printer.font.lfCharSet = low_byte(store.getInt("PrnFaceCharSet", printer.font.lfCharSet));
    printer.font.lfPitchAndFamily = low_byte(store.getInt("PrnFacePitchAndFamily", printer.font.lfPitchAndFamily));

    readPalette(store);
    // Profiles of an old release stored every colour as black.
    if (all_black(palette)) {
        ColorScheme::setDefaults(palette);
        logging::info("color palette was all black (pre-28a54f04 profile) - reset to defaults");
    }
    // Follows the system on every load; never stored.
    palette.filler = GetSysColor(COLOR_INACTIVECAPTION);

    std::string face = font.lfFaceName;
    store.getString("FaceName", face);
    // A longer name is cut rather than refused: of 40 bytes the first 31 are kept and the
    // terminator goes to index 31.
    const size_t faceLength = std::min(face.size(), kFaceNameBytes);
    std::memcpy(font.lfFaceName, face.data(), faceLength);
    font.lfFaceName[faceLength] = '\0';
    font.lfWeight = store.getInt("FaceWeight", font.lfWeight);
    font.lfHeight = store.getInt("FaceHeight", font.lfHeight);
    font.lfItalic = low_byte(store.getInt("FaceItalic", font.lfItalic));
}

void NorvoOptions::readPalette(KeyValueStore& store) {
    for (const PaletteKeys& keys : kPaletteKeys) {
        ColorPair& pair = palette.*keys.pair;
        pair.text = read_color_key(store, keys.foreground, pair.text);
        pair.background = read_color_key(store, keys.background, pair.background);
    }
    // Called after the loop so that it works on the colours just read.
    palette.deriveDim();
}

void NorvoOptions::writePalette(KeyValueStore& store) const {
    for (const PaletteKeys& keys : kPaletteKeys) {
        const ColorPair& pair = palette.*keys.pair;
        write_color_key(store, keys.foreground, pair.text);
        write_color_key(store, keys.background, pair.background);
    }
}

// Both the baseline and the state to be saved come from here. A key that readSettings loads but
// this method leaves out would never reach the file.
void NorvoOptions::record(profile_sync::Recorder& recorder) const {
    using profile_sync::GroupKind;

    recorder.beginGroup("options", GroupKind::PerBit);
    recorder.putInt("Options", compare.flags);
    recorder.putInt("DirOptions", compare.dirFlags);

    recorder.beginGroup("settings", GroupKind::PerKey);
    recorder.putInt("Tabsize", compare.tabSize);
    recorder.putInt("SortMode", compare.sortMode);
    recorder.putInt("MarginLines", compare.marginLines);
    recorder.putInt("SubDirLevel", compare.subDirLevel);
    recorder.putInt("DirOptionsVersion", 2);
    recorder.putInt("Backup", backup ? 1 : 0);
    recorder.putInt("HashCache", hashCacheEnabled ? 1 : 0);
    recorder.putInt("HashCacheMax", hashCacheMax);
    recorder.putInt("BgdThreads", bgdThreads);
    recorder.putInt("ConvCacheMax", convCacheMax);
    recorder.putInt("UpdateCheck", updateCheck ? 1 : 0);
    recorder.putInt("UpdateLastCheck", updateLastCheck);
    recorder.putString("UpdateSkipVersion", updateSkipVersion);
    recorder.putString("UpdateLatestSeen", updateLatestSeen);
    recorder.putString("Version", system_description());
    for (const HistoryList* list : historyLists())
        recorder.putString(fmt::format("{}Value", list->name).c_str(), list->current);

    for (const HistoryList* list : historyLists())
        recorder.addListGroup("mru:" + list->name, list->name, list->maximum,
                              {list->entries.begin(), list->entries.end()}, list->removed);

    recorder.beginGroup("converters", GroupKind::Whole);
    saveConverterRules(converterRules, recorder);

    recorder.beginGroup("window", GroupKind::Whole);
    recorder.putInt("Zoomed", zoomed);
    recorder.putInt("cxWidth", cxWidth);
    recorder.putInt("cyHeight", cyHeight);
    recorder.putInt("xLeft", xLeft);
    recorder.putInt("yTop", yTop);

    recorder.beginGroup("printer", GroupKind::Whole);
    printer.save(recorder);

    recorder.beginGroup("palette", GroupKind::Whole);
    writePalette(recorder);

    recorder.beginGroup("font", GroupKind::Whole);
    recorder.putString("FaceName", font.lfFaceName);
    recorder.putInt("FaceWeight", font.lfWeight);
    recorder.putInt("FaceHeight", font.lfHeight);
    recorder.putInt("FaceItalic", font.lfItalic);
}

// The baseline is taken from the members, so it holds normalised values: a stored tab size of 0 is
// 1 here. The snapshot adds what the file holds at this moment. The removed texts are cleared
// last, after record() has passed them on. Both callers here hold the ini lock.
void NorvoOptions::refreshBaseline() {
    profile_sync::Recorder recorder;
    record(recorder);
    baseline = std::move(recorder.groups);
    snapshot = profile_sync::takeSnapshot(baseline, storage.readSection());
    for (HistoryList* list : historyLists())
        list->removed.clear();
}

profile_sync::Writes NorvoOptions::pendingWrites() const {
    profile_sync::Recorder current;
    record(current);
    // Read afresh at each call, so that values other running copies wrote since the baseline take
    // part in the merge. No lock is taken here; writeProfileInfo holds it around the call.
    const IniSection section = storage.readSection();
    return profile_sync::merge(baseline, snapshot, current.groups, profile_sync::sectionLookup(section));
}

bool NorvoOptions::writeProfileInfo() {
    // Covers the read inside pendingWrites, the writes and the new baseline. A write by another
    // copy between these steps would be missing from the merge.
    const IniLock lock(storage.apiPath(), kLockWaitMs);
    std::optional<WinError> failure;
    // Every key is tried even after one failed: the others may still land.
    for (const auto& [key, value] : pendingWrites())
        if (!storage.putString(key.c_str(), value) && !failure)
            failure = WinError::fromLastError();
    if (failure) {
        reportSaveFailure(*failure);
        // Returning before the refresh also keeps the removed texts for the next attempt.
        return false;
    }
    refreshBaseline();
    return true;
}

void NorvoOptions::reportSaveFailure(const WinError& error) {
    logging::error("The settings could not be saved to '{}': {}", iniPath, error.text);
    // Without a notice the flag stays unset, so one installed later can still report a failure.
    // The flag is raised before the call, which keeps a save started from within the notice from
    // showing it again.
    if (saveFailureShown_ || !saveFailureNotice_)
        return;
    saveFailureShown_ = true;
    saveFailureNotice_(fmt::format("The settings could not be saved to {}.\n\n{}", iniPath, error.text));
}
