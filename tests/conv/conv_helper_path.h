#pragma once
// The helper converter built with the tests, and what it writes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "util/process_runner.h"

namespace conv_testing {

inline std::filesystem::path helper_exe() {
    return std::filesystem::path(CONV_HELPER_EXE).make_preferred();
}

inline std::filesystem::path driver_exe() {
    return std::filesystem::path(CONV_DRIVER_EXE).make_preferred();
}

// The helper's command line with the arguments given (already quoted where needed).
inline std::wstring helper_command(const std::wstring& arguments) {
    return proc::quote_arg(helper_exe().native()) + L" " + arguments;
}


// The bytes the helper's "spew" and "paused-write" write from offset 0.
inline std::string pattern_bytes(uint64_t count) {
    std::string bytes;
    bytes.reserve(count);
    for (uint64_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    return bytes;
}

}  // namespace conv_testing
