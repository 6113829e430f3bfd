#pragma once
// The update feed: lines of key=value in UTF-8 on the product's web host.
#include <optional>
#include <string>
#include <string_view>

#include "update/feed_record.h"

namespace update {

// The record the feed names, or nothing when it names no usable release
// (no version with a digit, or no download page on the product host); then
// `refusal`, when given, says which. Pure; callable from any thread.
std::optional<FeedRecord> parse_feed(std::string_view text, std::string* refusal = nullptr);

// Keeps an installer pair whose URL is allowed and whose hash is 64
// hexadecimal digits (lower-casing the hash); clears both otherwise.
void validate_installer_fields(std::string& url, std::string& sha256);

}  // namespace update
