// Two running copies that load the same settings file, change different
// option bits and history entries, and save at the same time.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/windows/profile_storage_win.h"
#include "settings/profile_sync.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "util/str.h"

namespace {

using testing_support::TempFolder;

constexpr DWORD kGuardMs = 60000;  // a hang guard, not a speed goal
// How often the wait for the copies looks whether one has ended.
constexpr DWORD kLookMs = 100;

std::filesystem::path helper_path() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(std::wstring(self, length)).parent_path() / L"settings_save_helper.exe";
}

class Event {
public:
    explicit Event(const std::wstring& name) : name_(name), handle_(CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}
    ~Event() { CloseHandle(handle_); }
    const std::wstring& name() const { return name_; }
    HANDLE handle() const { return handle_; }

private:
    std::wstring name_;
    HANDLE handle_;
};

// One running copy of the program's settings code.
class Copy : public testing_support::ChildProcess {
public:
    Copy(const std::string& ini, const wchar_t* role, const Event& loaded, const Event& go)
        : ChildProcess(L"\"" + helper_path().wstring() + L"\" \"" + str::to_utf16(ini) + L"\" " + role + L" " +
                       loaded.name() + L" " + go.name() + L" 300") {}
    DWORD exitCode() { return waitForExit(kGuardMs); }
    bool running() { return waitForExit(0) == STILL_ACTIVE; }
};

// Waits until both copies have loaded the file; false at once when one of them
// has ended instead.
bool both_loaded(Copy& a, Copy& b, const Event& loadedA, const Event& loadedB) {
    const HANDLE loaded[] = {loadedA.handle(), loadedB.handle()};
    for (DWORD waited = 0; waited < kGuardMs; waited += kLookMs) {
        if (WaitForMultipleObjects(2, loaded, TRUE, kLookMs) == WAIT_OBJECT_0)
            return true;
        if (!a.running() || !b.running())
            return false;
    }
    return false;
}

TEST(ConcurrentSave, BothCopiesChangesAndKeysWrittenByHandSurvive) {
    TempFolder folder;
    const std::string ini = folder.file("corvanta.ini");
    std::string longCommand = "\"C:\\Program Files\\Converter\\convert.exe\"";
    while (longCommand.size() < 700)
        longCommand += " --option-" + std::to_string(longCommand.size());
    testing_support::write_file(str::to_utf16(ini),
        "[NORVO]\r\n"
        "Options=356\r\n"
        "Tabsize=4\r\n"
        "MarginLines=3\r\n"
        "LeftValue1=P\r\n"
        "LeftValue2=Q\r\n"
        "ConverterRule1=" + longCommand + "\r\n"
        "HandWritten=keep me\r\n");

    const std::wstring prefix = L"Local\\corvanta-test-" + std::to_wstring(GetCurrentProcessId());
    const Event loadedA(prefix + L"-loaded-a");
    const Event loadedB(prefix + L"-loaded-b");
    const Event go(prefix + L"-go");

    Copy a(ini, L"A", loadedA, go);
    Copy b(ini, L"B", loadedB, go);
    ASSERT_TRUE(a.started() && b.started()) << "cannot start " << helper_path();
    ASSERT_TRUE(both_loaded(a, b, loadedA, loadedB)) << "the copies did not load; exit codes "
                                                 << a.waitForExit(0) << " and " << b.waitForExit(0);

    // Edits by hand while both copies run: a key deleted, one changed, one added.
    ProfileStorage hand("NORVO");
    hand.setPath(ini);
    ASSERT_TRUE(WritePrivateProfileStringA("NORVO", "Tabsize", nullptr, hand.apiPath().c_str()));
    ASSERT_TRUE(hand.putString("MarginLines", "7"));
    ASSERT_TRUE(hand.putString("HandAdded", "1"));

    SetEvent(go.handle());
    EXPECT_EQ(a.exitCode(), 0u);
    EXPECT_EQ(b.exitCode(), 0u);

    const IniSection file = hand.readSection();
    EXPECT_EQ(file.at("Options"), std::to_string(356 ^ 0x2 ^ 0x100));
    EXPECT_EQ(file.at("Tabsize"), "4");
    EXPECT_EQ(file.at("MarginLines"), "7");
    EXPECT_EQ(file.at("HandWritten"), "keep me");
    EXPECT_EQ(file.at("HandAdded"), "1");
    EXPECT_EQ(file.at("ConverterRule1"), longCommand);
    EXPECT_EQ(file.at("ConverterRule2"), "new rule");

    // Either copy may have saved first; both new entries lead, Q stays removed.
    const std::vector<std::string> left = profile_sync::readDiskList("Left", 30, profile_sync::sectionLookup(file));
    ASSERT_EQ(left.size(), 3u) << file.at("LeftValue1");
    EXPECT_TRUE((left[0] == "alpha" && left[1] == "beta") || (left[0] == "beta" && left[1] == "alpha"))
        << left[0] << ", " << left[1];
    EXPECT_EQ(left[2], "P");
}

}  // namespace
