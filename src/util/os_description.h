#pragma once
// A one-line description of the operating system, kept by the settings file
// under "Version", e.g. "Windows 11 Pro (Version: 23H2, Build: 10.0.22631.2861)".
#include <cstdint>
#include <optional>
#include <string>

struct OsVersionFacts {
    // From RtlGetVersion; all 0 when it is missing or fails.
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    // From HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion; empty when missing.
    std::string productName;
    std::string displayVersion;
    std::string releaseId;
    std::optional<uint32_t> updateBuildRevision;
};

OsVersionFacts read_os_version_facts();

// The description built from the facts.
std::string describe_os(const OsVersionFacts& facts);

// A REG_SZ value under the CurrentVersion key, at most 255 bytes; empty when
// it cannot be read.
std::string read_registry_string(const char* valueName);

// Builds the description of this system into the process-wide text.
void os_description();

// The process-wide description; start-up sets "Version: unknown" before
// os_description replaces it.
const std::string& system_description();
void set_system_description(std::string text);
