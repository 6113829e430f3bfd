/*
 * Fills a snapshot from a profile and shares it through one process-wide holder. The static calls
 * of LocaleSettings pass to that holder, whose loader runs at the first init() or at a current()
 * that finds nothing stored. Readers copy a shared pointer under the lock, so a snapshot they hold
 * outlives its replacement.
 */
#include "util/locale_settings.h"

#include <windows.h>

#include <utility>

#include "util/str.h"

namespace {

constexpr const char* kSection = "Intl";
constexpr const char* kDefaultDateFormat = "dd.MM.yyyy";

}  // namespace

int32_t SystemIntlProfile::getInt(const char* key, int32_t fallback) const {
    return static_cast<int32_t>(GetProfileIntA(kSection, key, fallback));
}

std::string SystemIntlProfile::getString(const char* key, const std::string& fallback) const {
    char buffer[513] = {};
    const DWORD length = GetProfileStringA(kSection, key, fallback.c_str(), buffer, sizeof(buffer));
    // The returned length leaves out the terminator; a value longer than 512 bytes arrives cut to
    // that size.
    return std::string(buffer, length);
}

std::string SystemIntlProfile::getWideString(const char* key, const std::string& fallback) const {
    // Room for 15 UTF-16 units and the terminator, so a longer value is cut.
    wchar_t buffer[16] = {};
    const std::wstring wideKey = str::to_utf16(key);
    const std::wstring wideFallback = str::to_utf16(fallback);
    const DWORD length = GetProfileStringW(L"Intl", wideKey.c_str(), wideFallback.c_str(), buffer, 16);
    return str::to_utf8(std::wstring_view(buffer, length));
}

void LocaleSettings::Snapshot::readSystem() {
    readSystem(SystemIntlProfile());
}

void LocaleSettings::Snapshot::readSystem(const IIntlProfile& profile) {
    use24Hour = profile.getInt("iTime", use24Hour);

    const std::string separator = profile.getString("sTime", std::string(1, timeSeparator));
    // The field holds a single char: an empty or longer separator, such as ". ", leaves the
    // present one in place.
    if (separator.size() == 1)
        timeSeparator = separator[0];

    amText = profile.getString("s1159", amText);
    pmText = profile.getString("s2359", pmText);

    // A key that is present but empty keeps the field's text, so digits are never grouped by an
    // empty string from here.
    if (std::string thousands = profile.getWideString("sThousand", ","); !thousands.empty())
        thousandsSeparator = std::move(thousands);
    if (std::string decimal = profile.getWideString("sDecimal", "."); !decimal.empty())
        decimalSeparator = std::move(decimal);

    leadingZero = profile.getInt("iTLZero", leadingZero);

    if (shortDateFormat.empty())
        shortDateFormat = kDefaultDateFormat;
    shortDateFormat = profile.getString("sShortDate", shortDateFormat);
}

LocaleSettings::SnapshotPtr LocaleSettings::load() {
    return load(SystemIntlProfile());
}

LocaleSettings::SnapshotPtr LocaleSettings::load(const IIntlProfile& profile) {
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->readSystem(profile);
    return snapshot;
}

namespace {

LocaleHolder& process_holder() {
    // Built on the first call, which C++ makes safe between threads; building it loads nothing
    // yet.
    static LocaleHolder holder([] { return LocaleSettings::load(); });
    return holder;
}

}  // namespace

void LocaleSettings::init() {
    process_holder().init();
}

LocaleSettings::SnapshotPtr LocaleSettings::current() {
    return process_holder().current();
}

void LocaleSettings::replace(SnapshotPtr snapshot) {
    process_holder().replace(std::move(snapshot));
}

LocaleHolder::LocaleHolder(Loader loader, MissHook onMiss) : loader_(std::move(loader)), onMiss_(std::move(onMiss)) {}

void LocaleHolder::init() {
    // If the loader throws, the flag stays unset and the next call tries again.
    std::call_once(initialised_, [this] { replace(loader_()); });
}

LocaleSettings::SnapshotPtr LocaleHolder::current() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (snapshot_)
            return snapshot_;
    }
    if (onMiss_)
        onMiss_();
    // The lock must be free here, as init() stores through replace(), which takes the same
    // non-recursive mutex.
    init();
    std::lock_guard<std::mutex> guard(lock_);
    return snapshot_;
}

void LocaleHolder::replace(LocaleSettings::SnapshotPtr snapshot) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        snapshot_.swap(snapshot);
    }
    // `snapshot` now holds the previous one and lets go of it here.
}
