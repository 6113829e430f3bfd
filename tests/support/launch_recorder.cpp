/*
 * Redirects the opening of certain file types to a recorder program and reads back what was
 * recorded. Registration works on the machine-wide classes key: each extension in
 * kRecordedExtensions is pointed at one program id, whose open command runs the recorder, and its
 * former program is kept beside it until unregistering. Separately, LaunchRecord makes a folder of
 * its own, passes a file path on through an environment variable and reads that file line by line.
 */
#include "support/launch_recorder.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

namespace testing_support {
namespace {

constexpr wchar_t kProgId[] = L"CorvantaTests.LaunchRecorder";
// Kept on an extension's key while the recorder answers for it: the program
// it named before, given back when the recorder is unregistered.
constexpr wchar_t kPreviousValue[] = L"CorvantaTests.Previous";
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
constexpr DWORD kPollMs = 50;

// The key's value `name` (nullptr: its default) as a string; nullopt when
// there is none.
std::optional<std::wstring> read_value(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // The registry counts bytes, not characters, and the count includes a stored terminator: "abc"
    // written by write_value takes 8 bytes, is read as 4 characters and trimmed back to 3 below.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return value;
}

bool write_value(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The size covers the terminating null, which a REG_SZ value is expected to hold.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Passes success through as true; a failure is reported on standard error with its code, so
// callers can carry on and only combine the results.
bool logged(LONG status, const wchar_t* what, const std::wstring& subkey) {
    if (status != ERROR_SUCCESS)
        std::fprintf(stderr, "launch recorder: %ls %ls failed (%ld)\n", what, subkey.c_str(), status);
    return status == ERROR_SUCCESS;
}

bool set_default_value(const std::wstring& subkey, const std::wstring& value) {
    HKEY key = nullptr;
    LONG status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // write_value tells only whether it worked, so ERROR_WRITE_FAULT stands for whatever error
        // the write gave.
        status = write_value(key, nullptr, value) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
        RegCloseKey(key);
    }
    return logged(status, L"registering", subkey);
}

// Points the extension at the recorder, keeping the program it named before
// (once: a registration left by an earlier run keeps the first one's).
bool take_extension(const std::wstring& extension) {
    const std::wstring subkey = kClasses + extension;
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        const std::optional<std::wstring> before = read_value(key, nullptr);
        bool ok = true;
        // The former program is saved before the default is overwritten, and a failed save leaves
        // the default as it was. An extension without a default gets no saved value, which
        // give_back_extension takes as a sign to delete the default.
        if (before && *before != kProgId)
            ok = write_value(key, kPreviousValue, *before);
        ok = ok && write_value(key, nullptr, kProgId);
        status = ok ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
        RegCloseKey(key);
    }
    return logged(status, L"registering", subkey);
}

// Gives the extension back the program it named before the recorder, or
// none when it named none.
bool give_back_extension(const std::wstring& extension) {
    const std::wstring subkey = kClasses + extension;
    HKEY key = nullptr;
    // Opened rather than created, so giving back never adds a key for an extension that had none.
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status == ERROR_SUCCESS) {
        // If something else has taken the extension since, its choice stays and only the saved
        // value is dropped.
        if (read_value(key, nullptr) == std::wstring(kProgId)) {
            const std::optional<std::wstring> previous = read_value(key, kPreviousValue);
            status = previous ? (write_value(key, nullptr, *previous) ? ERROR_SUCCESS : ERROR_WRITE_FAULT)
                              : RegDeleteValueW(key, nullptr);
        }
        const LONG dropped = RegDeleteValueW(key, kPreviousValue);
        // A missing saved value is normal, for an extension that named no program. An earlier
        // error is kept over one from this deletion.
        if (status == ERROR_SUCCESS && dropped != ERROR_FILE_NOT_FOUND)
            status = dropped;
        RegCloseKey(key);
    }
    return logged(status, L"unregistering", subkey);
}

}  // namespace

bool register_launch_recorder(const std::wstring& recorderExe) {
    const std::wstring classes = kClasses;
    bool ok = set_default_value(classes + kProgId, L"Corvanta tests' launch recorder");
    ok = set_default_value(classes + kProgId + L"\\shell\\open\\command", L"\"" + recorderExe + L"\" \"%1\"") && ok;
    for (const wchar_t* extension : kRecordedExtensions)
        ok = take_extension(extension) && ok;
    return ok;
}

bool unregister_launch_recorder() {
    bool ok = true;
    for (const wchar_t* extension : kRecordedExtensions)
        ok = give_back_extension(extension) && ok;
    // The program id goes after the extensions, so none that was given back points at a deleted id
    // in between.
    const std::wstring progId = std::wstring(kClasses) + kProgId;
    const LONG status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, progId.c_str());
    return (status == ERROR_FILE_NOT_FOUND || logged(status, L"unregistering", progId)) && ok;
}

LaunchRecorderRegistration::LaunchRecorderRegistration(const std::wstring& recorderExe)
    : registered_(register_launch_recorder(recorderExe)) {}

// Runs after a partly failed registration too: extensions already taken are given back, and those
// not taken keep their program.
LaunchRecorderRegistration::~LaunchRecorderRegistration() {
    unregister_launch_recorder();
}

LaunchRecord::LaunchRecord() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / (L"corvanta-launches-" + std::to_wstring(random()));
    std::filesystem::create_directories(folder_);
    file_ = folder_ / L"launches.txt";
    // Processes started from here on inherit the variable. It belongs to the whole process, so
    // only one LaunchRecord should live at a time: a second would redirect the launches, and its
    // end would clear the variable for both.
    SetEnvironmentVariableW(kLaunchRecordVariable, file_.wstring().c_str());
}

LaunchRecord::~LaunchRecord() {
    SetEnvironmentVariableW(kLaunchRecordVariable, nullptr);
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> LaunchRecord::lines() const {
    std::vector<std::string> result;
    // A file not yet created reads as no lines. Binary mode leaves line ends as written, hence the
    // carriage return stripped below.
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// Returns as soon as `count` lines are there, and may return more. After the timeout it returns
// what it has, so the caller must check the size.
std::vector<std::string> LaunchRecord::waitForLines(size_t count, DWORD timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> seen = lines();
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        seen = lines();
    }
    return seen;
}

}  // namespace testing_support
