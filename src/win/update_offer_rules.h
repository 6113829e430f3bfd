#pragma once
// What the main window makes of a finished update check, as plain values:
// the Help menu's text, the release offered and whether it is offered.
#include <string>
#include <string_view>

#include "update/feed_record.h"
#include "win/update_installer.h"

namespace update_ui {

// "Check for &Updates...", with " (<latest> available)" when the latest
// version seen is newer than `ownVersion`.
std::string update_check_menu_text(std::string_view latestSeen, std::string_view ownVersion);

// A check the user asked for offers the newest release, an automatic one
// the release for automatic checks.
UpdateOffer offer_from(const FeedRecord& record, bool manual);

enum class OfferDecision {
    UpToDate,  // nothing newer
    Skipped,   // an automatic check found the version the user skips
    Offer,
};
// The box of a check the user asked for that gave no release: refused, and
// why, when an answer came but was refused; else the one of being offline.
std::string failed_check_text(std::string_view refusal);

OfferDecision decide_offer(const UpdateOffer& offer, bool manual, std::string_view skipVersion,
                           std::string_view ownVersion);

}  // namespace update_ui
