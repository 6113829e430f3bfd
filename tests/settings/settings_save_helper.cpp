// One running copy of the program as far as its settings go, for the test of
// copies that save the same settings file at the same time:
//   settings_save_helper <ini> <A|B> <loaded event> <go event> <hold ms>
// Loads, signals the loaded event, waits for the go event, changes its own
// settings and saves. Exit code 0 when all went well.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "settings/mini_settings.h"
#include "util/str.h"

namespace {

constexpr DWORD kEventWaitMs = 60000;

int fail(int code, const char* what) {
    std::fprintf(stderr, "settings_save_helper: %s\n", what);
    return code;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 6)
        return fail(1, "usage: settings_save_helper <ini> <A|B> <loaded event> <go event> <hold ms>");
    const std::string ini = str::to_utf8(argv[1]);
    const std::wstring role = argv[2];
    HANDLE loaded = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
    const auto holdMs = static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10));
    LocalFree(argv);
    if (loaded == nullptr || go == nullptr)
        return fail(1, "events not found");

    ProfileStorage storage("NORVO");
    storage.setPath(ini);
    testing_support::MiniSettings settings;
    if (!settings.load(storage))
        return fail(3, "ini lock not obtained for the load");
    SetEvent(loaded);
    if (WaitForSingleObject(go, kEventWaitMs) != WAIT_OBJECT_0)
        return fail(2, "no go signal");

    if (role == L"A") {
        settings.options ^= 0x2;
        settings.left.insert(settings.left.begin(), "alpha");
        settings.converter2 = "new rule";
    } else {
        settings.options ^= 0x100;
        settings.left.insert(settings.left.begin(), "beta");
        std::erase(settings.left, "Q");
        settings.leftRemoved.push_back("Q");
    }
    if (!settings.save(storage, holdMs))
        return fail(4, "save without the ini lock or with a failed write");
    return 0;
}
