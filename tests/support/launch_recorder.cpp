#include "support/launch_recorder.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

namespace testing_support {
namespace {

constexpr wchar_t kProgId[] = L"CorvantaTests.LaunchRecorder";
constexpr DWORD kPollMs = 50;

bool set_default_value(const std::wstring& subkey, const std::wstring& value) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS)
        std::fprintf(stderr, "launch recorder: registering %ls failed (%ld)\n", subkey.c_str(), status);
    return status == ERROR_SUCCESS;
}

}  // namespace

bool register_launch_recorder(const std::wstring& recorderExe) {
    const std::wstring classes = L"Software\\Classes\\";
    bool ok = set_default_value(classes + kProgId, L"Corvanta tests' launch recorder");
    ok = set_default_value(classes + kProgId + L"\\shell\\open\\command", L"\"" + recorderExe + L"\" \"%1\"") && ok;
    for (const wchar_t* extension : kRecordedExtensions)
        ok = set_default_value(classes + extension, kProgId) && ok;
    return ok;
}

LaunchRecord::LaunchRecord() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / (L"corvanta-launches-" + std::to_wstring(random()));
    std::filesystem::create_directories(folder_);
    file_ = folder_ / L"launches.txt";
    SetEnvironmentVariableW(kLaunchRecordVariable, file_.wstring().c_str());
}

LaunchRecord::~LaunchRecord() {
    SetEnvironmentVariableW(kLaunchRecordVariable, nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> LaunchRecord::lines() const {
    std::vector<std::string> result;
    std::ifstream in(file_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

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
