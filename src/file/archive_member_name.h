#pragma once
// The path an archive member is listed and opened under. Names stored in an
// archive come from anywhere: they may climb out with "..", start at a root
// or a drive, name a stream ("a.txt:x") or a device ("NUL.txt"). Each becomes
// a plain relative path that names a new file below wherever it is placed.
#include <string>
#include <string_view>

// '/' becomes '\'; leading "\\?\", "\\.\", drive letters and backslashes go;
// empty, "." and ".." components are dropped; in each component the control
// characters, < > : " | ? * and trailing dots and blanks become '_', and a
// device name (with or without extension) gets a leading '_'. A folder keeps
// one trailing '\'. Empty when nothing is left: such a member is skipped.
// Applying it again changes nothing.
std::wstring listedMemberPath(std::wstring_view storedName, bool isFolder);

// True when the component (without '\') is a device name of Windows: CON,
// PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CONIN$, CONOUT$, in any case, alone or
// before a '.'.
bool isReservedDeviceName(std::wstring_view component);
