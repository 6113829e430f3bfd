/*
 * Ranks candidate LANGIDs from the user's and system's interface languages, then returns the
 * position of the best-ranked one that the resource lists.
 */
#include "file/resource_language.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr uint16_t kNeutralLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
constexpr uint16_t kUsEnglishLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

}  // namespace

ResourceLanguages systemResourceLanguages() {
    return {GetUserDefaultUILanguage(), GetSystemDefaultUILanguage()};
}

size_t chooseResourceLanguage(const std::vector<uint32_t>& listed, const ResourceLanguages& languages) {
    std::vector<uint16_t> order{kNeutralLanguage};
    for (const uint16_t language : {languages.userInterface, languages.system}) {
        const auto primary = static_cast<uint16_t>(PRIMARYLANGID(language));
        // For 0x0C07 the primary language is 0x07, so 0x0C07, 0x0007 and 0x0407 are tried in that
        // order.
        order.push_back(language);
        order.push_back(MAKELANGID(primary, SUBLANG_NEUTRAL));
        order.push_back(MAKELANGID(primary, SUBLANG_DEFAULT));
    }
    order.push_back(kUsEnglishLanguage);
    // Rank is the outer loop, so it outweighs the position in `listed`.
    for (const uint16_t language : order) {
        const auto found = std::find(listed.begin(), listed.end(), uint32_t{language});
        if (found != listed.end())
            return static_cast<size_t>(found - listed.begin());
    }
    return 0;
}
