/*
 * Gathers version facts from ntdll and the registry, formats them as one line and keeps that line
 * in a function-local static. Reading and formatting are separate steps joined by os_description,
 * so describe_os works from given facts alone. A fact that cannot be read keeps its default, which
 * describe_os leaves out or replaces with a fallback word.
 */
#include "util/os_description.h"

#include <windows.h>

#include <fmt/format.h>

#include <utility>

namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// No lock guards the text, and system_description hands out a reference to it, so a later set
// changes what earlier callers see.
std::string& description_text() {
    static std::string text;
    return text;
}

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

std::string read_registry_string(const char* valueName) {
    char buffer[256] = {};
    DWORD size = sizeof(buffer);
    // A value too long for the buffer, or not of type REG_SZ, makes the call fail, so it reads as
    // empty rather than cut short.
    const LSTATUS status =
        RegGetValueA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, valueName, RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (status != ERROR_SUCCESS || size == 0)
        return {};
    buffer[sizeof(buffer) - 1] = '\0';
    return std::string(buffer);
}

OsVersionFacts read_os_version_facts() {
    OsVersionFacts facts;
    // ntdll is always loaded; GetVersionEx would lie about the version to a
    // program without the matching manifest entry.
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        if (auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"))) {
            OSVERSIONINFOW info = {};
            // RtlGetVersion expects the structure's size to be filled in before the call.
            info.dwOSVersionInfoSize = sizeof(info);
            if (rtlGetVersion(&info) == 0) {
                facts.major = info.dwMajorVersion;
                facts.minor = info.dwMinorVersion;
                facts.build = info.dwBuildNumber;
            }
        }
    }
    facts.productName = read_registry_string("ProductName");
    facts.displayVersion = read_registry_string("DisplayVersion");
    if (facts.displayVersion.empty())
        facts.releaseId = read_registry_string("ReleaseId");

    DWORD revision = 0;
    DWORD size = sizeof(revision);
    // Left unset on failure, so a real revision of 0 is still shown as ".0".
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "UBR", RRF_RT_REG_DWORD, nullptr, &revision, &size) ==
        ERROR_SUCCESS)
        facts.updateBuildRevision = revision;
    return facts;
}

std::string describe_os(const OsVersionFacts& facts) {
    std::string product = facts.productName.empty() ? "Windows" : facts.productName;
    std::string release = !facts.displayVersion.empty() ? facts.displayVersion : facts.releaseId;
    if (release.empty())
        release = "Unknown";

    // Windows 11 still calls itself "Windows 10" in ProductName.
    constexpr std::string_view kTen = "Windows 10";
    // Build 22631 turns "Windows 10 Pro" into "Windows 11 Pro"; a name without "Windows 10" stays
    // as it is.
    if (facts.build >= 22000 && product.size() >= kTen.size())
        if (const size_t at = product.find(kTen); at != std::string::npos)
            product.replace(at, kTen.size(), "Windows 11");

    std::string build;
    // All zeros mean the version was not read, giving "Unknown" instead of "0.0.0".
    if (facts.major != 0 || facts.minor != 0 || facts.build != 0) {
        build = fmt::format("{}.{}.{}", facts.major, facts.minor, facts.build);
        if (facts.updateBuildRevision)
            build = fmt::format("{}.{}", build, *facts.updateBuildRevision);
    }
    if (build.empty())
        build = "Unknown";

    return fmt::format("{} (Version: {}, Build: {})", product, release, build);
}

void os_description() {
    set_system_description(describe_os(read_os_version_facts()));
}

const std::string& system_description() {
    return description_text();
}

void set_system_description(std::string text) {
    description_text() = std::move(text);
}
