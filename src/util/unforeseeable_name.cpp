#include "util/unforeseeable_name.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <random>

std::wstring unforeseeable_name_part() {
    // The C++ library here draws from the system's cryptographic generator.
    std::random_device random;
    const uint64_t high = random();
    const uint64_t number = high << 32 | static_cast<uint32_t>(random());
    return fmt::format(L"{:016x}", number);
}
