#pragma once
// Every persistent setting of the program and its settings file: where the
// file is found, how each key is read and normalised, and the save that
// writes only what this copy changed, merged with what other running copies
// wrote meanwhile.
#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conv/converter_rule.h"
#include "platform/windows/profile_storage_win.h"
#include "settings/color_scheme.h"
#include "settings/compare_settings.h"
#include "settings/history_list.h"
#include "settings/printer_settings.h"
#include "settings/profile_sync.h"
#include "util/win_error.h"

// The folders the settings file is looked for in; each is missing when the
// system cannot tell it.
struct SettingsFolders {
    std::optional<std::filesystem::path> program;  // the folder of the program file
    std::optional<std::filesystem::path> current;
    std::optional<std::filesystem::path> appData;  // %APPDATA%, when set

    static SettingsFolders fromSystem();
};
using SettingsFolderSource = std::function<SettingsFolders()>;

// Tells the user, once per run, that the settings could not be saved: window
// mode shows a message box; without one the log line is all.
using SaveFailureNotice = std::function<void(const std::string& text)>;

class NorvoOptions {
public:
    static constexpr const char* kSection = "NORVO";
    static constexpr DWORD kLockWaitMs = 5000;
    static constexpr int16_t kMinTabSize = 1;
    static constexpr int16_t kMaxTabSize = 19;
    static constexpr int32_t kMaxBgdThreads = 64;

    // Defaults only; nothing is read from the settings file.
    NorvoOptions();
    explicit NorvoOptions(SettingsFolderSource folders);
    ~NorvoOptions();
    NorvoOptions(const NorvoOptions&) = delete;
    NorvoOptions& operator=(const NorvoOptions&) = delete;

    // The defaults that depend on the machine, the settings path included.
    void setDefaults();

    // The settings file to use, in UTF-8: "corvanta.ini", then the former
    // "norvo.ini", beside the program and then in the current folder; else
    // %APPDATA%\Corvanta\corvanta.ini (taking over the former settings once);
    // else the bare name. Filesystem errors other than a missing file throw.
    std::string findIniFile() const;
    static std::string findIniFile(const SettingsFolders& folders);
    // Copies %APPDATA%\Norvo\norvo.ini, and after it hashcache.db, into the new
    // folder when the new settings file does not exist; overwrites nothing.
    static void migrateProfile(const std::filesystem::path& appData, const std::filesystem::path& newFolder,
                               const std::filesystem::path& newIniPath);

    // Loads every setting under the ini lock and takes the merge baseline.
    void getProfileInfo();
    // Writes what the merge selects under the ini lock, then takes a new
    // baseline. A write that fails is logged and shown once per run; the
    // baseline then stays, so the next save tries the changes again.
    // False when a write failed.
    bool writeProfileInfo();
    // The keys and values a save would write now, in order.
    profile_sync::Writes pendingWrites() const;

    // Every stored setting, in its groups.
    void record(profile_sync::Recorder& recorder) const;
    void refreshBaseline();

    void readPalette(KeyValueStore& store);
    void writePalette(KeyValueStore& store) const;

    // Shown a failed save's text besides the log; none by default.
    void setSaveFailureNotice(SaveFailureNotice notice) { saveFailureNotice_ = std::move(notice); }

    // The command line's --backup / --no-backup wins while given.
    bool backupInEffect() const { return backupOverrideSet ? backupOverride : backup; }

    // The six lists in the order they are stored.
    std::array<HistoryList*, 6> historyLists() const;

    std::string iniPath;
    std::unique_ptr<HistoryList> leftHistory;
    std::unique_ptr<HistoryList> rightHistory;
    std::unique_ptr<HistoryList> leftXHistory;
    std::unique_ptr<HistoryList> rightXHistory;
    std::unique_ptr<HistoryList> searchHistory;
    std::unique_ptr<HistoryList> presetHistory;
    bool readOnlyLeft = false;
    bool readOnlyRight = false;
    ProfileStorage storage;
    CompareSettings compare;
    bool backup = true;
    bool backupOverride = false;
    bool backupOverrideSet = false;
    bool hashCacheEnabled = true;
    int32_t hashCacheMax = 500000;
    int32_t bgdThreads = 0;  // 0: chosen by the machine
    std::vector<ConverterRule> converterRules;
    bool updateCheck = true;
    int32_t updateLastCheck = 0;  // whole days since 1970-01-01 UTC
    std::string updateSkipVersion;
    std::string updateLatestSeen;
    int32_t convCacheMax = 200;  // MiB
    ColorScheme palette;
    LOGFONTA font{};
    int32_t zoomed = 0;
    int32_t cxWidth = 0;
    int32_t cyHeight = 0;
    int32_t xLeft = 0;
    int32_t yTop = 0;
    PrinterSettings printer;
    std::vector<profile_sync::Group> baseline;
    profile_sync::Snapshot snapshot;

private:
    void readSettings(KeyValueStore& store);
    void reportSaveFailure(const WinError& error);

    bool saveFailureShown_ = false;
    SaveFailureNotice saveFailureNotice_;

    SettingsFolderSource folders_;
};

// One colour key as "R G B"; the current colour is the default.
COLORREF read_color_key(KeyValueStore& store, const char* key, COLORREF current);
void write_color_key(KeyValueStore& store, const char* key, COLORREF color);
