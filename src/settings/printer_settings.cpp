/*
 * Gives the printer font its defaults, reads its face name back and writes the printer keys,
 * converting the face between the UTF-16 of LOGFONTW and the UTF-8 of the store.
 */
#include "settings/printer_settings.h"

#include <algorithm>

#include "settings/key_value_store.h"
#include "util/str.h"

PrinterSettings::PrinterSettings() {
    font.lfHeight = 8;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    wcscpy(font.lfFaceName, L"Courier New");
}

void PrinterSettings::loadFaceName(KeyValueStore& store) {
    // The current face seeds the string, so a store that leaves it alone, as Recorder does, keeps
    // the font as it was.
    std::string face = str::to_utf8(font.lfFaceName);
    store.getString("PrnFaceName", face);
    const std::wstring wide = str::to_utf16(face);
    // One slot stays free for the terminator: a 40-character name keeps its first 31.
    const size_t length = std::min<size_t>(wide.size(), LF_FACESIZE - 1);
    std::copy_n(wide.begin(), length, font.lfFaceName);
    font.lfFaceName[length] = L'\0';
}

void PrinterSettings::save(KeyValueStore& store) const {
    store.putString("PrinterName", printerName);
    store.putString("DriverName", driverName);
    store.putString("PortName", portName);
    store.putInt("Orientation", orientation);
    store.putInt("PaperSize", paperSize);
    store.putString("PrnFaceName", str::to_utf8(font.lfFaceName));
    store.putInt("PrnFaceWeight", font.lfWeight);
    store.putInt("PrnFaceHeight", font.lfHeight);
    store.putInt("PrnFaceItalic", font.lfItalic);
    store.putInt("PrnFaceCharSet", font.lfCharSet);
    store.putInt("PrnFacePitchAndFamily", font.lfPitchAndFamily);
}
