/*
 * Reads the environment on every call and keeps nothing between calls.
 */
#include "update/feed_location.h"

#include <windows.h>

#include <array>

#include "update/product_host.h"
#include "util/str.h"

namespace update {

std::wstring builtin_feed_location() {
    return str::to_utf16(std::string("https://") + product_site::kHost + product_site::kFeedPath);
}

std::wstring feed_location() {
    std::array<wchar_t, kFeedOverrideMaxChars + 1> value{};
    const DWORD length =
        GetEnvironmentVariableW(L"NORVO_UPDATE_FEED_URL", value.data(), static_cast<DWORD>(value.size()));
    // Windows returns 0 for an unset or empty variable, and for one too long the size needed, here
    // at least 513; both fall through to the built-in feed.
    if (length >= 1 && length <= kFeedOverrideMaxChars)
        return std::wstring(value.data(), length);
    return builtin_feed_location();
}

}  // namespace update
