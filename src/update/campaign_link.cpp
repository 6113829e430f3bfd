/*
 * Takes the fragment off, adds the parameters to what is left and puts the fragment back last,
 * because a browser does not send what follows '#' to the server.
 */
#include "update/campaign_link.h"

#include "util/program_version.h"

namespace links {
namespace {

constexpr std::string_view kSchemeSeparator = "://";

}  // namespace

std::string_view link_source_text(LinkSource source) {
    switch (source) {
    case LinkSource::UpdateAvailable: return "update-available";
    }
    return "unknown";
}

std::string campaign_link(std::string_view url, LinkSource source) {
    const size_t scheme = url.find(kSchemeSeparator);
    // Searches start past "://", or the scheme's own slashes would pass for a path.
    const size_t afterScheme = scheme == std::string_view::npos ? 0 : scheme + kSchemeSeparator.size();
    const size_t hash = url.find('#', afterScheme);
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view{} : url.substr(hash);

    std::string link(url.substr(0, hash));
    if (link.find_first_of("/?", afterScheme) == std::string::npos)
        link += '/';
    link += link.find('?') == std::string::npos ? '?' : '&';
    link += "utm_source=corvanta-app";
    link += '&';
    link += "utm_medium=app";
    link += "&utm_content=";
    link += link_source_text(source);
    link += "&utm_campaign=";
    link += program_version::kShort;
    link += fragment;
    return link;
}

}  // namespace links
