/*
 * Lines first fill the record by key, in whatever order they come; only then is it judged as a
 * whole. A missing version or a page that is not allowed refuses the feed, while a bad installer
 * pair is only cleared. The latest release is settled last, since it may borrow fields that must
 * have been checked by then.
 */
#include "update/update_feed.h"

#include <array>
#include <utility>

#include "update/allowed_url.h"
#include "update/version_compare.h"

namespace update {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLeadingBlanks = " \t";
// The '\r' is here so that lines ending in "\r\n" read like those ending in '\n'.
constexpr std::string_view kTrailingBlanks = " \t\r";
constexpr size_t kSha256HexDigits = 64;

std::string_view trim_front(std::string_view text) {
    const size_t first = text.find_first_not_of(kLeadingBlanks);
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string_view trim_back(std::string_view text) {
    const size_t last = text.find_last_not_of(kTrailingBlanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

bool has_digit(std::string_view text) {
    return text.find_first_of("0123456789") != std::string_view::npos;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The feed's keys and the fields they fill.
const std::array<std::pair<std::string_view, std::string FeedRecord::*>, 10> kKeys = {{
    {"version", &FeedRecord::version},
    {"url", &FeedRecord::url},
    {"notes", &FeedRecord::notes},
    {"latest", &FeedRecord::latest},
    {"latest_url", &FeedRecord::latest_url},
    {"latest_notes", &FeedRecord::latest_notes},
    {"msi_url", &FeedRecord::msi_url},
    {"msi_sha256", &FeedRecord::msi_sha256},
    {"latest_msi_url", &FeedRecord::latest_msi_url},
    {"latest_msi_sha256", &FeedRecord::latest_msi_sha256},
}};

// Comments, lines without '=' and unknown keys are passed over without an error, so a feed may
// carry keys this table lacks. A key given twice keeps its last value, even an empty one.
void read_line(std::string_view line, FeedRecord& record) {
    line = trim_back(trim_front(line));
    if (line.empty() || line.front() == '#')
        return;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    const std::string_view key = trim_back(line.substr(0, equals));
    const std::string_view value = trim_back(trim_front(line.substr(equals + 1)));
    for (const auto& [name, field] : kKeys) {
        if (key == name) {
            record.*field = std::string(value);
            return;
        }
    }
}

}  // namespace

// The pair stands or falls together: afterwards both are set or both are empty. A feed that names
// no installer takes the clearing branch too, as an empty hash has the wrong length.
void validate_installer_fields(std::string& url, std::string& sha256) {
    bool hashOk = sha256.size() == kSha256HexDigits;
    for (const char c : sha256)
        hashOk = hashOk && is_hex_digit(c);
    if (!hashOk || !is_allowed_installer_url(url)) {
        url.clear();
        sha256.clear();
        return;
    }
    for (char& c : sha256)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
}

std::optional<FeedRecord> parse_feed(std::string_view text, std::string* refusal) {
    // Left in place, the mark would become part of the first line's key, which would then match
    // nothing.
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    FeedRecord record;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // On a last line without '\n', end is npos and substr takes all that remains.
        read_line(text.substr(0, end), record);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }

    if (!has_digit(record.version)) {
        if (refusal != nullptr)
            *refusal = "it names no version";
        return std::nullopt;
    }
    if (!is_allowed_page_url(record.url)) {
        if (refusal != nullptr)
            *refusal = record.url.empty()
                           ? "it names no download page"
                           : "its download page \"" + record.url + "\" is not on the product's web site";
        return std::nullopt;
    }
    validate_installer_fields(record.msi_url, record.msi_sha256);
    validate_installer_fields(record.latest_msi_url, record.latest_msi_sha256);

    // Only a strictly newer latest stands: against version "2.0", "2.1" is kept, but "2.0.0"
    // compares equal and its whole group is replaced by the release's.
    if (has_digit(record.latest) && compare_versions(record.latest, record.version) == 1) {
        // Only the page is borrowed; the notes and installer stay those of the newer release.
        if (!is_allowed_page_url(record.latest_url))
            record.latest_url = record.url;
    } else {
        record.latest = record.version;
        record.latest_url = record.url;
        record.latest_notes = record.notes;
        // This pair has been through validate_installer_fields above, so the copy needs no check
        // of its own.
        record.latest_msi_url = record.msi_url;
        record.latest_msi_sha256 = record.msi_sha256;
    }
    return record;
}

}  // namespace update
