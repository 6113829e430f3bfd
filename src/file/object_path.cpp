#include "file/object_path.h"

#include <winternl.h>

#include <vector>

#include "file/long_path.h"
#include "util/str.h"

namespace {

// The first buffer holds most names; a longer one is asked again at the
// size the system says it needs.
constexpr ULONG kFirstObjectNameBytes = 1024;
// A name is a UNICODE_STRING: at most 65535 bytes, after its header.
constexpr ULONG kLongestObjectNameBytes = sizeof(OBJECT_NAME_INFORMATION) + 65536;
constexpr NTSTATUS kNameBufferOverflow = static_cast<NTSTATUS>(0x80000005);
constexpr NTSTATUS kNameLengthMismatch = static_cast<NTSTATUS>(0xC0000004);
constexpr NTSTATUS kNameBufferTooSmall = static_cast<NTSTATUS>(0xC0000023);

// The system's prefix of the names drives and shares are, and a share's
// names below it and below the network provider.
constexpr std::wstring_view kNamedDrivePrefix = L"\\??\\";
constexpr std::wstring_view kNamedSharePrefix = L"\\??\\UNC\\";
constexpr std::wstring_view kNetworkDevicePrefix = L"\\Device\\Mup\\";
constexpr std::wstring_view kShareAsExtended = L"\\\\?\\UNC\\";
// The longest device name a drive letter is given.
constexpr DWORD kDeviceNameCapacity = 1024;

bool begins_with_name(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && str::equals_as_file_names(text.substr(0, prefix.size()), prefix);
}

}  // namespace

DriveDevices current_drive_devices() {
    DriveDevices drives;
    const DWORD letters = GetLogicalDrives();
    std::wstring target(kDeviceNameCapacity, L'\0');
    for (size_t i = 0; i < drives.size(); ++i) {
        if ((letters & (1u << i)) == 0)
            continue;
        const wchar_t drive[] = {static_cast<wchar_t>(L'A' + i), L':', L'\0'};
        // The first of the names the letter maps to is the one in use.
        if (QueryDosDeviceW(drive, target.data(), kDeviceNameCapacity) != 0)
            drives[i] = target.c_str();
    }
    return drives;
}

std::wstring extended_path_of_object_name(std::wstring_view name, const DriveDevices& drives) {
    if (begins_with_name(name, kNamedSharePrefix))
        return std::wstring(kShareAsExtended) + std::wstring(name.substr(kNamedSharePrefix.size()));
    if (name.starts_with(kNamedDrivePrefix))
        return std::wstring(kExtendedPathPrefix) + std::wstring(name.substr(kNamedDrivePrefix.size()));
    if (begins_with_name(name, kNetworkDevicePrefix))
        return std::wstring(kShareAsExtended) + std::wstring(name.substr(kNetworkDevicePrefix.size()));
    // The drive whose device the name lies on; of devices nested in one
    // another, the longest.
    size_t best = drives.size();
    for (size_t i = 0; i < drives.size(); ++i) {
        const std::wstring& device = drives[i];
        if (device.empty() || !begins_with_name(name, device))
            continue;
        if (name.size() > device.size() && name[device.size()] != L'\\')
            continue;
        if (best == drives.size() || device.size() > drives[best].size())
            best = i;
    }
    if (best == drives.size())
        return {};
    std::wstring path(kExtendedPathPrefix);
    path += static_cast<wchar_t>(L'A' + best);
    path += L':';
    const std::wstring_view rest = name.substr(drives[best].size());
    path += rest.empty() ? std::wstring_view(L"\\") : rest;
    return path;
}

std::wstring object_name_of(HANDLE handle, uint32_t& error) {
    // OBJECT_NAME_INFORMATION is pointer-aligned.
    std::vector<ULONGLONG> buffer(kFirstObjectNameBytes / sizeof(ULONGLONG));
    for (;;) {
        const auto bytes = static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG));
        ULONG needed = 0;
        const NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer.data(), bytes, &needed);
        if (NT_SUCCESS(status)) {
            const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
            error = ERROR_SUCCESS;
            return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
        }
        const bool tooSmall =
            status == kNameBufferOverflow || status == kNameLengthMismatch || status == kNameBufferTooSmall;
        if (!tooSmall || bytes >= kLongestObjectNameBytes) {
            error = tooSmall ? ERROR_FILENAME_EXCED_RANGE : RtlNtStatusToDosError(status);
            return {};
        }
        // Some versions answer no size: the buffer then doubles.
        ULONG next = needed > bytes ? needed : bytes * 2;
        if (next > kLongestObjectNameBytes)
            next = kLongestObjectNameBytes;
        buffer.assign((next + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
    }
}

std::wstring object_path_of(HANDLE handle, uint32_t& error) {
    const std::wstring name = object_name_of(handle, error);
    if (name.empty()) {
        if (error == ERROR_SUCCESS)
            error = ERROR_PATH_NOT_FOUND;
        return {};
    }
    // A drive's device is asked only where the name does not give a path of
    // its own (Windows names the volume's device).
    const bool ownPath = name.starts_with(kNamedDrivePrefix) || begins_with_name(name, kNetworkDevicePrefix);
    std::wstring path = extended_path_of_object_name(name, ownPath ? DriveDevices{} : current_drive_devices());
    if (path.empty())
        error = ERROR_PATH_NOT_FOUND;
    return path;
}
