/*
 * Turns the outcome of an update check into plain values for the caller to show: the menu text,
 * the release to propose, a verdict on it and the message for a check without a release. Nothing
 * here keeps state or opens a window. The offer built by offer_from is what decide_offer then
 * weighs against the running version.
 */
#include "win/update_offer_rules.h"

#include <algorithm>

#include "update/version_compare.h"

namespace update_ui {

std::string update_check_menu_text(std::string_view latestSeen, std::string_view ownVersion) {
    std::string text = "Check for &Updates...";
    const bool hasDigit =
        std::any_of(latestSeen.begin(), latestSeen.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Text without a digit, an empty one included, never reaches the comparison.
    if (hasDigit && update::compare_versions(latestSeen, ownVersion) == 1)
        text += " (" + std::string(latestSeen) + " available)";
    return text;
}

UpdateOffer offer_from(const FeedRecord& record, bool manual) {
    if (manual)
        return {record.latest, record.latest_url, record.latest_notes, record.latest_msi_url, record.latest_msi_sha256};
    return {record.version, record.url, record.notes, record.msi_url, record.msi_sha256};
}

OfferDecision decide_offer(const UpdateOffer& offer, bool manual, std::string_view skipVersion,
                           std::string_view ownVersion) {
    // Tested before the skip, so a skipped version that is not newer counts as UpToDate.
    if (update::compare_versions(offer.version, ownVersion) != 1)
        return OfferDecision::UpToDate;
    if (!manual && offer.version == skipVersion)
        return OfferDecision::Skipped;
    return OfferDecision::Offer;
}

std::string failed_check_text(std::string_view refusal) {
    if (refusal.empty())
        return "Could not check for updates.\nPlease make sure you are online and try again later.";
    return "The update information was received but refused: " + std::string(refusal) +
           ".\nNo update is offered; please try again later or visit the product's web site.";
}

}  // namespace update_ui
