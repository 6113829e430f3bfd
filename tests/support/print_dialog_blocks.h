#pragma once
// The DEVMODE and DEVNAMES blocks a print or set-up dialog hands back, made as
// the system makes them, for tests that answer those dialogs themselves.
#include <windows.h>

#include <cwchar>
#include <string>

namespace testing_support {

inline HGLOBAL make_dev_mode(const wchar_t* device, short orientation, short paper) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
    auto* mode = static_cast<DEVMODEW*>(GlobalLock(block));
    mode->dmSize = sizeof(DEVMODEW);
    wcsncpy(mode->dmDeviceName, device, CCHDEVICENAME - 1);
    mode->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
    mode->dmOrientation = orientation;
    mode->dmPaperSize = paper;
    GlobalUnlock(block);
    return block;
}

inline HGLOBAL make_dev_names(const std::wstring& driver, const std::wstring& device, const std::wstring& port) {
    // The header's four offsets, then the three texts with their ends.
    const size_t chars = 4 + driver.size() + device.size() + port.size() + 3;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(wchar_t));
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    auto* text = reinterpret_cast<wchar_t*>(names);
    names->wDriverOffset = 4;
    names->wDeviceOffset = static_cast<WORD>(5 + driver.size());
    names->wOutputOffset = static_cast<WORD>(6 + driver.size() + device.size());
    wcscpy(text + names->wDriverOffset, driver.c_str());
    wcscpy(text + names->wDeviceOffset, device.c_str());
    wcscpy(text + names->wOutputOffset, port.c_str());
    GlobalUnlock(block);
    return block;
}

}  // namespace testing_support
