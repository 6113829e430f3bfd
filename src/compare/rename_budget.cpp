/*
 * Sizes the budget from the number of listed entries and spends it all or nothing: a refused
 * request deducts nothing and closes the budget, even for smaller requests.
 */
#include "compare/rename_budget.h"

#include <algorithm>

#include "util/logging.h"

uint64_t RenameBudget::forListedEntries(uint64_t listedEntries) {
    // The minimum holds up to 62,500 entries; 100,000 entries give 6,400,000.
    return std::max(kMinimumScores, listedEntries * kScoresPerListedEntry);
}

bool RenameBudget::spend(uint64_t scores) {
    if (exhausted_)
        return false;
    if (scores > left_) {
        exhausted_ = true;
        logging::info(
            "rename detection stopped with {} name scores left of its budget; the remaining folders "
            "are not searched for moved or renamed files",
            left_);
        return false;
    }
    left_ -= scores;
    return true;
}
