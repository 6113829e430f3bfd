#pragma once
// The name under which an archive member is written to disk. Member names
// come from the archive, so they may hold what a Windows name must not: a
// colon (which would open an alternate stream), a device name ("CON",
// "NUL.txt"), trailing dots and blanks (which Windows drops), control
// characters.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kMaxMemberFileNameLength = 120;
inline constexpr const wchar_t* kUnnamedMemberFileName = L"member";

// The last component of the member path (after the last '\' or '/') made safe:
// characters a name cannot hold become '_', trailing dots and blanks are
// dropped, a device name gets a '_' before it, and the result is at most
// kMaxMemberFileNameLength characters. Never empty.
std::wstring safeMemberFileName(std::wstring_view memberPath);

// "CON", "prn", "NUL.txt", "COM1 .log", "LPT9.a.b", "CONIN$"...: names that
// Windows opens as a device whatever folder they are in.
bool isDeviceName(std::wstring_view fileName);
