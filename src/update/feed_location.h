#pragma once
// Where the update check reads the feed: NORVO_UPDATE_FEED_URL when it holds
// 1 to 511 characters (any URL the HTTP client takes), else the feed on the
// product's web host.
#include <string>

namespace update {

// The longest override taken; a longer value is ignored as a whole.
inline constexpr size_t kFeedOverrideMaxChars = 511;

std::wstring builtin_feed_location();
std::wstring feed_location();

}  // namespace update
