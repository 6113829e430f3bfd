#pragma once
// Links to the product's web site carry where in the program they were
// opened from and the program's major and minor version.
#include <string>
#include <string_view>

enum class LinkSource : int {
    UpdateAvailable = 1,
};

namespace links {

// "update-available", or "unknown" for any other value.
std::string_view link_source_text(LinkSource source);

// The url with the tracking parameters appended to its query, before its
// fragment; a url without a path gains '/'.
std::string campaign_link(std::string_view url, LinkSource source);

}  // namespace links
