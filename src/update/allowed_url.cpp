/*
 * Both checks refuse a url without the exact lower-case scheme or with a blank or control byte,
 * then cut out the host and compare it with the product's. They differ in where the host ends and
 * in whether a path must follow.
 */
#include "update/allowed_url.h"

#include "update/product_host.h"
#include "util/str.h"

namespace update {
namespace {

constexpr std::string_view kScheme = "https://";
constexpr std::string_view kWwwPrefix = "www.";
constexpr unsigned char kLastControlOrBlank = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool has_blank_or_control_byte(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // byte; unsigned it is 195 and is let through.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= kLastControlOrBlank || byte == kDelete)
            return true;
    }
    return false;
}

bool is_product_host(std::string_view host, std::string_view forbidden) {
    if (host.find_first_of(forbidden) != std::string_view::npos)
        return false;
    const std::string_view product = product_site::kHost;
    if (str::equals_ignoring_ascii_case(host, product))
        return true;
    return host.size() == kWwwPrefix.size() + product.size() &&
           str::equals_ignoring_ascii_case(host.substr(0, kWwwPrefix.size()), kWwwPrefix) &&
           str::equals_ignoring_ascii_case(host.substr(kWwwPrefix.size()), product);
}

}  // namespace

bool is_allowed_installer_url(std::string_view url) {
    if (!url.starts_with(kScheme) || has_blank_or_control_byte(url))
        return false;
    const std::string_view rest = url.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (rest.empty() || slash == std::string_view::npos || slash + 1 >= rest.size())
        return false;
    // The host runs to the first '/', so a '?' or '#' ahead of it falls into the host and must be
    // refused here.
    return is_product_host(rest.substr(0, slash), "@:?#\\");
}

bool is_allowed_page_url(std::string_view url) {
    if (!url.starts_with(kScheme) || has_blank_or_control_byte(url))
        return false;
    const std::string_view rest = url.substr(kScheme.size());
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return is_product_host(host, "@:\\");
}

}  // namespace update
