#pragma once
// The printer the user chose, its page set-up and the printer font, kept in
// the settings record and saved with it.
#include <windows.h>

#include <cstdint>
#include <string>

class KeyValueStore;

struct PrinterSettings {
    PrinterSettings();

    // lfHeight holds the size in points, not device units.
    LOGFONTW font{};
    std::string printerName;
    std::string driverName;
    std::string portName;
    int32_t orientation = 0;  // DEVMODE dmOrientation; 0 leaves the driver's choice
    int32_t paperSize = 0;    // DEVMODE dmPaperSize; 0 or less leaves the driver's choice

    // Reads "PrnFaceName" (UTF-8) into the font's face, cut to 31 characters.
    void loadFaceName(KeyValueStore& store);
    // The eleven printer keys, in their fixed order.
    void save(KeyValueStore& store) const;
};
