#pragma once
// What the update feed offers: a release for automatic checks and the newest
// one for checks the user asked for, each with its page and, optionally, its
// installer package. UTF-8 bytes as the feed gave them, trimmed.
#include <string>

struct FeedRecord {
    std::string version;
    std::string url;
    std::string notes;
    std::string latest;
    std::string latest_url;
    std::string latest_notes;
    std::string msi_url;
    std::string msi_sha256;  // 64 lower-case hexadecimal digits, or empty
    std::string latest_msi_url;
    std::string latest_msi_sha256;

    bool operator==(const FeedRecord&) const = default;
};
