#pragma once
// Wildcard masks as the user writes them: "*.txt; *.log".
#include <filesystem>
#include <string_view>

// True when any ';'-separated mask matches the whole of `path` (pass the name
// or the relative path to test). '*' is any run of bytes, '?' one UTF-8
// character; only ASCII letters match regardless of case; "*.*" matches every
// name, with or without a dot.
bool matchesAnyMask(std::string_view masks, const std::filesystem::path& path);
