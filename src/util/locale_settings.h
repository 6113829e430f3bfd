#pragma once
// The user's regional settings, read once from the [Intl] section of win.ini
// into an immutable snapshot. Any thread takes the current snapshot; a
// settings change puts a whole new one in place.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Where the [Intl] values come from; the system's win.ini in the program.
class IIntlProfile {
public:
    virtual ~IIntlProfile() = default;
    // Each returns `fallback` when the key is missing.
    virtual int32_t getInt(const char* key, int32_t fallback) const = 0;
    // The bytes as stored (ANSI).
    virtual std::string getString(const char* key, const std::string& fallback) const = 0;
    // Read as UTF-16, returned as UTF-8.
    virtual std::string getWideString(const char* key, const std::string& fallback) const = 0;
};

// The section [Intl] of the system's win.ini.
class SystemIntlProfile final : public IIntlProfile {
public:
    int32_t getInt(const char* key, int32_t fallback) const override;
    std::string getString(const char* key, const std::string& fallback) const override;
    std::string getWideString(const char* key, const std::string& fallback) const override;
};

class LocaleSettings {
public:
    struct Snapshot {
        int32_t use24Hour = 1;
        char timeSeparator = ':';
        std::string amText;
        std::string pmText;
        int32_t leadingZero = 0;
        std::string shortDateFormat = "dd.MM.yyyy";
        std::string thousandsSeparator = ",";
        std::string decimalSeparator = ".";

        // Replaces the fields by the system's values; each current value is
        // the fallback of its key.
        void readSystem();
        void readSystem(const IIntlProfile& profile);
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

    // A new snapshot: the defaults, then the system's values.
    static SnapshotPtr load();
    static SnapshotPtr load(const IIntlProfile& profile);

    // The process-wide holder.
    static void init();
    static SnapshotPtr current();
    static void replace(SnapshotPtr snapshot);
};

// A holder of the current snapshot. The lock guards only the reference: a
// snapshot never changes, so readers use it without one.
class LocaleHolder {
public:
    using Loader = std::function<LocaleSettings::SnapshotPtr()>;
    // Called by each caller that finds no snapshot yet, just before it loads
    // one or waits for the load under way; tests order their threads by it.
    using MissHook = std::function<void()>;
    explicit LocaleHolder(Loader loader, MissHook onMiss = {});

    // The first call only puts a loaded snapshot in place; concurrent first
    // calls wait for that one.
    void init();
    // The current snapshot, loaded on first use.
    LocaleSettings::SnapshotPtr current();
    // The previous snapshot is released outside the lock.
    void replace(LocaleSettings::SnapshotPtr snapshot);

private:
    Loader loader_;
    MissHook onMiss_;
    std::mutex lock_;
    std::once_flag initialised_;
    LocaleSettings::SnapshotPtr snapshot_;
};
