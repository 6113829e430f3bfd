/*
 * Checks how locale values are read from an [Intl] profile and how the snapshot made from them is
 * shared between threads. A fake profile feeds chosen values through load and readSystem, and
 * describe turns the result into one line to compare. The holder tests then use real threads,
 * ordered by signals, to show that the load runs once and that a replaced snapshot lives on with
 * its readers. Tests that touch the process-wide holder or the user's profile put back what they
 * changed.
 */
#include "util/locale_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// [Intl] values as a test sets them; a missing key answers the fallback, as
// the profile functions do.
class FakeIntlProfile final : public IIntlProfile {
public:
    explicit FakeIntlProfile(std::map<std::string, std::string> values) : values_(std::move(values)) {}

    int32_t getInt(const char* key, int32_t fallback) const override {
        const auto it = values_.find(key);
        // std::stoi throws for text that is no number, so a case must give integer keys such as
        // iTime a numeric string.
        return it == values_.end() ? fallback : std::stoi(it->second);
    }
    std::string getString(const char* key, const std::string& fallback) const override {
        const auto it = values_.find(key);
        return it == values_.end() ? fallback : it->second;
    }
    // The test values are UTF-8 already, so nothing has to be converted here.
    std::string getWideString(const char* key, const std::string& fallback) const override {
        return getString(key, fallback);
    }

private:
    std::map<std::string, std::string> values_;
};

// Joins all fields in a fixed order, so one string comparison covers the whole snapshot and a
// failure shows each value. The expected strings must follow the same labels and order.
std::string describe(const LocaleSettings::Snapshot& s) {
    return "24h=" + std::to_string(s.use24Hour) + " sep=" + std::string(1, s.timeSeparator) + " am=" + s.amText +
           " pm=" + s.pmText + " zero=" + std::to_string(s.leadingZero) + " date=" + s.shortDateFormat +
           " th=" + s.thousandsSeparator + " dec=" + s.decimalSeparator;
}

// What a load gives when the profile has no key at all.
constexpr const char* kDefaults = "24h=1 sep=: am= pm= zero=0 date=dd.MM.yyyy th=, dec=.";

struct IntlCase {
    const char* name;
    std::map<std::string, std::string> values;
    const char* expected;
};

class IntlSnapshot : public testing::TestWithParam<IntlCase> {};

TEST_P(IntlSnapshot, TakesTheSystemValuesByTheirRules) {
    EXPECT_EQ(describe(*LocaleSettings::load(FakeIntlProfile(GetParam().values))), GetParam().expected);
}

// The time separator is a single char, so "::" is refused and ':' stays, while the number
// separators are strings and take "'." whole. The last argument names each test after its case, so
// names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, IntlSnapshot, testing::Values(
    IntlCase{"nothing_set", {}, kDefaults},
    IntlCase{"all_set",
             {{"iTime", "0"}, {"sTime", "."}, {"s1159", "AM"}, {"s2359", "PM"}, {"iTLZero", "1"},
              {"sShortDate", "M/d/yyyy"}, {"sThousand", "\xC2\xA0"}, {"sDecimal", ","}},
             "24h=0 sep=. am=AM pm=PM zero=1 date=M/d/yyyy th=\xC2\xA0 dec=,"},
    IntlCase{"two_character_time_separator", {{"sTime", "::"}}, kDefaults},
    IntlCase{"empty_time_separator", {{"sTime", ""}}, kDefaults},
    IntlCase{"empty_number_separators", {{"sThousand", ""}, {"sDecimal", ""}}, kDefaults},
    IntlCase{"separators_of_several_bytes", {{"sThousand", "'."}, {"sDecimal", "\xC2\xB7"}},
             "24h=1 sep=: am= pm= zero=0 date=dd.MM.yyyy th='. dec=\xC2\xB7"},
    IntlCase{"empty_date_format_taken_as_is", {{"sShortDate", ""}}, "24h=1 sep=: am= pm= zero=0 date= th=, dec=."}),
    [](const testing::TestParamInfo<IntlCase>& info) { return std::string(info.param.name); });

TEST(IntlSnapshot, CurrentValuesAreTheFallbacksOfAnotherRead) {
    // The fields set here differ from the defaults, which lets the result tell a kept value from a
    // default one.
    LocaleSettings::Snapshot snapshot;
    snapshot.use24Hour = 0;
    snapshot.timeSeparator = '.';
    snapshot.amText = "vorm.";
    snapshot.leadingZero = 1;
    snapshot.shortDateFormat = "";
    snapshot.thousandsSeparator = ".";
    snapshot.readSystem(FakeIntlProfile({}));
    // Missing keys keep what the snapshot had, but the number separators fall
    // back to "," and "." and an empty date format to the default.
    EXPECT_EQ(describe(snapshot), "24h=0 sep=. am=vorm. pm= zero=1 date=dd.MM.yyyy th=, dec=.");
}

TEST(SystemIntlProfile, ReadsWinIniAndFallsBackForMissingKeys) {
    const SystemIntlProfile profile;
    // The process id keeps test runs at the same time from using each other's key.
    const std::string key = "CorvantaTest" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(profile.getInt(key.c_str(), 17), 17);
    EXPECT_EQ(profile.getString(key.c_str(), "dd.MM.yyyy"), "dd.MM.yyyy");
    EXPECT_EQ(profile.getWideString(key.c_str(), ","), ",");

    // A non-ASCII separator written as UTF-16 comes back as UTF-8.
    const std::wstring wideKey(key.begin(), key.end());
    ASSERT_TRUE(WriteProfileStringW(L"Intl", wideKey.c_str(), L"\u00A0"));
    const std::string read = profile.getWideString(key.c_str(), ",");
    // A null value deletes the key, so the user's profile is left without it.
    WriteProfileStringW(L"Intl", wideKey.c_str(), nullptr);
    EXPECT_EQ(read, "\xC2\xA0");
}

// ---- The holder ----

LocaleSettings::SnapshotPtr snapshot_with_date(const char* format) {
    auto snapshot = std::make_shared<LocaleSettings::Snapshot>();
    snapshot->shortDateFormat = format;
    return snapshot;
}

// A hang guard for the waits between the threads, not a speed goal.
constexpr std::chrono::seconds kHangGuard{20};

// Set once by one thread, awaited by another.
class Signal {
public:
    void set() {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a waiter cannot test the flag, miss the notification and then
        // sleep on.
        set_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        // The predicate makes a wait after set() return at once and ignores spurious wakeups. The
        // result is false only if the flag is still unset after the 20 seconds.
        return changed_.wait_for(lock, kHangGuard, [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

TEST(LocaleHolder, AFirstCallDuringTheLoadWaitsForItAndGetsTheSameSnapshot) {
    // The load holds until the second caller has found no snapshot and goes
    // on to load or wait: a holder without its one-time guard loads twice.
    std::atomic<int> loads{0};
    std::atomic<int> misses{0};
    Signal loading;
    Signal secondMissed;
    // The first function loads the snapshot, the second is called when a caller finds none. With
    // two callers the counts must end at one load and two misses.
    LocaleHolder holder(
        [&] {
            ++loads;
            loading.set();
            EXPECT_TRUE(secondMissed.wait()) << "the second caller never came";
            return snapshot_with_date("yyyy-MM-dd");
        },
        [&] {
            // The atomic increment gives the value 2 to one thread only, whichever comes second.
            if (++misses == 2)
                secondMissed.set();
        });
    LocaleSettings::SnapshotPtr first, second;
    std::thread a([&] { first = holder.current(); });
    // The second thread starts only once the load is running, so it can neither become the loader
    // nor find a finished snapshot.
    EXPECT_TRUE(loading.wait()) << "the first caller did not load";
    std::thread b([&] { second = holder.current(); });
    a.join();
    b.join();
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(misses.load(), 2);
    ASSERT_NE(first, nullptr);
    // Compares the pointers: both callers hold the same object, not equal copies.
    EXPECT_EQ(first, second);
    holder.init();
    EXPECT_EQ(loads.load(), 1) << "a later init does nothing";
}

TEST(LocaleHolder, ReplacementLeavesOldSnapshotsWithTheirReaders) {
    LocaleHolder holder([] { return snapshot_with_date("d.M.yy"); });
    LocaleSettings::SnapshotPtr reader = holder.current();
    // A weak pointer watches the old snapshot without keeping it alive.
    std::weak_ptr<const LocaleSettings::Snapshot> old = reader;

    holder.replace(snapshot_with_date("yyyy-MM-dd"));
    EXPECT_EQ(holder.current()->shortDateFormat, "yyyy-MM-dd");
    EXPECT_EQ(reader->shortDateFormat, "d.M.yy");
    // The holder let go of the old snapshot at the replacement, so this reader was its last owner
    // and it is destroyed here.
    reader.reset();
    EXPECT_TRUE(old.expired());
}

TEST(LocaleSettings, ProcessWideHolderHandsOutOneSnapshotUntilReplaced) {
    LocaleSettings::init();
    // Kept until the end, because the holder outlives this test and has to get its snapshot back.
    const LocaleSettings::SnapshotPtr system = LocaleSettings::current();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(LocaleSettings::current(), system);

    LocaleSettings::replace(snapshot_with_date("yyyy-MM-dd"));
    EXPECT_EQ(LocaleSettings::current()->shortDateFormat, "yyyy-MM-dd");
    LocaleSettings::init();
    EXPECT_EQ(LocaleSettings::current()->shortDateFormat, "yyyy-MM-dd") << "init runs once only";
    LocaleSettings::replace(system);
}

}  // namespace
