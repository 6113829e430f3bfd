// Installs a PostScript printer into the Wine prefix it runs in, for the
// tests that print for real: the prefix's own PostScript driver with a small
// PPD, on port LPT1:, whose jobs Wine's spooler writes to a Unix file.
// Run it only in a prefix made for those tests: it changes the prefix.
//
//   install_test_printer <ppd file> <unix file for the jobs>
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kPrinterName[] = L"Corvanta Test Printer";
constexpr wchar_t kDriverName[] = L"Corvanta Test Printer";
constexpr wchar_t kEnvironment[] = L"Windows x64";
constexpr wchar_t kPostScriptDriver[] = L"wineps.drv";
constexpr wchar_t kPort[] = L"LPT1:";
constexpr wchar_t kPpdName[] = L"CORVTEST.PPD";
constexpr wchar_t kSpoolerKey[] = L"Software\\Wine\\Printing\\Spooler";
constexpr DWORD kDriverVersion = 3;

int fail(const char* what) {
    std::fprintf(stderr, "install_test_printer: %s failed (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: install_test_printer <ppd file> <unix file for the jobs>\n", stderr);
        return 2;
    }
    const std::wstring jobFile = argv[2];

    // The driver finds its PPD in the printer driver folder, by name.
    wchar_t folder[MAX_PATH]{};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, const_cast<wchar_t*>(kEnvironment), 1,
                                    reinterpret_cast<BYTE*>(folder), sizeof(folder), &needed))
        return fail("GetPrinterDriverDirectoryW");
    std::wstring ppd = kPpdName;
    if (!CopyFileW(argv[1], (std::wstring(folder) + L"\\" + ppd).c_str(), FALSE))
        return fail("CopyFileW of the PPD");

    DRIVER_INFO_3W driver{};
    driver.cVersion = kDriverVersion;
    driver.pName = const_cast<wchar_t*>(kDriverName);
    driver.pEnvironment = const_cast<wchar_t*>(kEnvironment);
    driver.pDriverPath = const_cast<wchar_t*>(kPostScriptDriver);
    driver.pDataFile = ppd.data();
    driver.pConfigFile = const_cast<wchar_t*>(kPostScriptDriver);
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES))
        return fail("AddPrinterDriverExW");

    // The port's Unix file is read when a job starts: set it first.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSpoolerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return fail("RegCreateKeyExW");
    const auto bytes = static_cast<DWORD>((jobFile.size() + 1) * sizeof(wchar_t));
    const LSTATUS set =
        RegSetValueExW(key, kPort, 0, REG_SZ, reinterpret_cast<const BYTE*>(jobFile.c_str()), bytes);
    RegCloseKey(key);
    if (set != ERROR_SUCCESS)
        return fail("RegSetValueExW");

    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<wchar_t*>(kPrinterName);
    info.pPortName = const_cast<wchar_t*>(kPort);
    info.pDriverName = const_cast<wchar_t*>(kDriverName);
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (printer == nullptr)
        return fail("AddPrinterW");
    ClosePrinter(printer);
    if (!SetDefaultPrinterW(kPrinterName))
        return fail("SetDefaultPrinterW");
    std::printf("installed\n");
    return 0;
}
