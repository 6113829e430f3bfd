#pragma once
// The settings file: one section of an ini file through the system's ANSI
// private-profile functions, and the named mutex that keeps one running
// copy's whole load or save from interleaving with another's.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_section.h"
#include "settings/key_value_store.h"
#include "util/kernel_handle.h"
#include "util/mutex_hold.h"

// Receives warnings of the settings storage; empty: they are dropped.
using ProfileWarningSink = std::function<void(const std::string& message)>;

class ProfileStorage final : public KeyValueStore {
public:
    explicit ProfileStorage(std::string section, ProfileWarningSink warn = {});

    // Also computes the form of the path that the ANSI functions can open.
    void setPath(std::string path);

    const std::string& section() const { return section_; }
    const std::string& path() const { return path_; }
    const std::string& apiPath() const { return apiPath_; }

    // A missing key and a key with an empty value both leave `value` as it
    // was and return false. Surrounding quotes are removed; values of any
    // length arrive whole.
    bool getString(const char* key, std::string& value) override;
    // Never deletes a key: an empty value is written as an empty value.
    bool putString(const char* key, const std::string& value) override;
    int32_t getInt(const char* key, int32_t defaultValue) override;
    bool putInt(const char* key, int32_t value) override;

    // The whole section with every value as getString delivers it; the first
    // of keys repeated in any letter case wins.
    IniSection readSection() const;

private:
    std::string section_;
    std::string path_;
    std::string apiPath_;
    ProfileWarningSink warn_;
};

// The path for the ANSI ini functions: the UTF-8 path itself when it is ASCII
// or the ANSI code page is UTF-8, else its ANSI form, else its folder's short
// 8.3 form with the file name in ANSI. When none exists, warns and returns
// the path unchanged.
std::string profile_api_path(const std::string& path, const ProfileWarningSink& warn = {});

// "Local\Corvanta-ini-%016llx" with the FNV-1a hash of the full path, ASCII
// letters folded, so every spelling of one file's path names one mutex.
std::string profile_mutex_name(const std::string& apiPath);

namespace win {

// The text in the ANSI code page, or nothing when it has no exact form there.
std::optional<std::string> to_ansi(std::wstring_view text);

}  // namespace win

// Held for one whole load or save. Not obtained (no mutex, time-out): the
// caller goes on without it. A mutex left by a copy that ended while holding
// it counts as obtained.
class IniLock {
public:
    IniLock(const std::string& apiPath, DWORD waitMs);

    bool owned() const { return hold_.owned(); }

private:
    KernelHandle mutex_;
    MutexHold hold_;  // after mutex_: released before the handle closes
};
