#include "bgd/volume_info.h"

#include <windows.h>
#include <winioctl.h>

#include <map>
#include <mutex>

#include "file/long_path.h"
#include "util/kernel_handle.h"
#include "util/str.h"

namespace {

constexpr size_t kPrefixLength = 4;         // "\\?\", "\\.\" or "\??\"
constexpr size_t kUncPrefixLength = 7;      // "\\?\UNC"
constexpr size_t kShortestUncPrefixed = 8;  // "\\?\UNC\"

// "\\?\", the device form "\\.\" (either with slashes too) or "\??\". A
// device path "\\.\C:\..." is a drive path, not a share named ".".
bool has_long_device_or_nt_prefix(const std::wstring& path) {
    if (path.size() < kPrefixLength)
        return false;
    if (path.compare(0, kPrefixLength, L"\\??\\") == 0)
        return true;
    return isPathSeparator(path[0]) && isPathSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
           isPathSeparator(path[3]);
}

bool is_unc_after_prefix(const std::wstring& path) {
    if (path.size() < kShortestUncPrefixed)
        return false;
    return str::equals_ignoring_ascii_case(std::wstring_view(path).substr(4, 3), L"UNC") && isPathSeparator(path[7]);
}

bool is_drive_root(const std::wstring& root) {
    return root.size() == 2 && root[1] == L':';
}

// The root name as Windows reads a path: "X:" of a drive path, "\\server" of a
// UNC path, empty otherwise. (The C++ library of this tool chain sees no
// server in a UNC path.)
std::wstring root_name_of(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':' && str::is_ascii_letter(path[0]))
        return path.substr(0, 2);
    if (path.size() >= 3 && isPathSeparator(path[0]) && isPathSeparator(path[1]) && !isPathSeparator(path[2])) {
        size_t end = 2;
        while (end < path.size() && !isPathSeparator(path[end]))
            ++end;
        return path.substr(0, end);
    }
    return {};
}

// Seek penalty and device number of a local drive; both stay unknown when the
// device cannot be opened or does not answer.
void query_storage(const std::wstring& root, VolumeInfo& info) {
    const std::wstring device = L"\\\\.\\" + root;
    FileHandle handle(
        CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!handle)
        return;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR seekPenalty{};
    DWORD returned = 0;
    if (DeviceIoControl(handle.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &seekPenalty,
                        sizeof(seekPenalty), &returned, nullptr) &&
        returned >= sizeof(seekPenalty))
        info.ssd = !seekPenalty.IncursSeekPenalty;
    STORAGE_DEVICE_NUMBER number{};
    if (DeviceIoControl(handle.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number), &returned,
                        nullptr))
        info.deviceNumber = static_cast<int32_t>(number.DeviceNumber);
}

VolumeInfo ask_system(const std::wstring& root) {
    VolumeInfo info;
    if (root.size() >= 2 && root[0] == L'\\' && root[1] == L'\\') {
        info.remote = true;
    } else if (is_drive_root(root)) {
        const std::wstring withSlash = root + L"\\";
        info.remote = GetDriveTypeW(withSlash.c_str()) == DRIVE_REMOTE;
        if (!info.remote)
            query_storage(root, info);
    }
    return info;
}

}  // namespace

std::wstring volumeRootOf(const std::wstring& path) {
    std::wstring plain = path;
    if (has_long_device_or_nt_prefix(plain)) {
        if (is_unc_after_prefix(plain))
            plain.replace(0, kUncPrefixLength, L"\\");
        else
            plain.erase(0, kPrefixLength);
    }
    return root_name_of(plain);
}

const VolumeInfo& queryVolumeInfo(const std::wstring& path) {
    // Nodes of a map never move, so references handed out stay valid.
    static std::mutex mutex;
    static std::map<std::wstring, VolumeInfo> known;
    const std::wstring root = volumeRootOf(path);
    std::lock_guard<std::mutex> lock(mutex);
    auto found = known.find(root);
    if (found != known.end())
        return found->second;
    return known.emplace(root, ask_system(root)).first->second;
}
