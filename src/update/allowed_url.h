#pragma once
// The addresses the program takes from the network: pages it opens in the
// browser and installer packages it downloads must both lie on the
// product's web host, so a feed (or whoever answers in its place) cannot
// send users or downloads anywhere else.
#include <string_view>

namespace update {

// "https://<host>/<non-empty path>" with the host exactly the product host or
// its "www." form (ASCII case ignored): no user info, no port, no blank or
// control byte anywhere.
bool is_allowed_installer_url(std::string_view url);

// The same rule for a page, whose path may be empty; the host ends at the
// first '/', '?' or '#'.
bool is_allowed_page_url(std::string_view url);

}  // namespace update
