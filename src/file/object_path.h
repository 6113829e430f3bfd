#pragma once
// Where an open file or folder lies, asked of the object manager: the name it
// keeps for the handle's object, of any length, in the extended-length form
// ("\\?\C:\...", "\\?\UNC\server\share\...") the rest of the program knows.
// The system's own final-path call gives up past MAX_PATH under Wine
// (ERROR_MORE_DATA whatever the buffer); this one grows its buffer to what
// the name needs.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The device each drive letter names ("\Device\HarddiskVolume3" for C:),
// empty where a letter names none; index 0 is A:.
using DriveDevices = std::array<std::wstring, 26>;

// The devices of the drive letters now.
DriveDevices current_drive_devices();

// The extended-length path of an object name: "\??\C:\..." (the form Wine
// gives) as "\\?\C:\...", "\??\UNC\..." and "\Device\Mup\..." (a share) as
// "\\?\UNC\...", and a volume's device followed by a path as the drive
// letter that names that device. Empty when the name lies on no drive
// letter or share (a volume mounted only in a folder, a pipe).
std::wstring extended_path_of_object_name(std::wstring_view name, const DriveDevices& drives);

// The object name of `handle` ("\Device\HarddiskVolume3\dir\name" on
// Windows, "\??\C:\dir\name" under Wine); empty with `error` set.
std::wstring object_name_of(HANDLE handle, uint32_t& error);

// The object name of `handle` as an extended-length path; empty with
// `error` set (ERROR_PATH_NOT_FOUND when it lies on no drive or share).
std::wstring object_path_of(HANDLE handle, uint32_t& error);
